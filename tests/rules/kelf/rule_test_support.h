// Small helpers for the layout and comment rule tests: parse a source, run
// a rule, and compare findings as (line, column, message) triples.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/violation.h"
#include "python/syntax/parser.h"

namespace kel::rules::testing {

struct Found {
    std::size_t line;
    std::size_t column;
    std::string_view message;

    friend bool operator==(const Found& a, const Found& b) {
        return std::tie(a.line, a.column, a.message) == std::tie(b.line, b.column, b.message);
    }
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        return out << "{" << f.line << ", " << f.column << ", \"" << f.message << "\"}";
    }
};

inline std::vector<Found> positions(const Violations& violations, std::string_view code) {
    std::vector<Found> out;
    for (const Violation& v : violations) {
        EXPECT_EQ(v.code, code);
        EXPECT_EQ(v.path, "pkg/mod.py");
        EXPECT_FALSE(v.detail.has_value());
        out.push_back({v.line, v.column, v.message});
    }
    return out;
}

// Parses `source`, which must be valid Python, and runs a token rule on it.
template <class Rule>
std::vector<Found> run_token_rule(Rule rule, std::string_view code, const std::string& source) {
    const py::ParseResult parse = py::parse_module(source);
    EXPECT_TRUE(parse.ok()) << "does not parse:\n" << source << "\n"
                            << (parse.errors.empty() ? "" : parse.errors.front().text());
    return positions(rule("pkg/mod.py", parse, source), code);
}

// Parses `source`, which must be valid Python, and runs a tree rule on it.
template <class Rule>
std::vector<Found> run_tree_rule(Rule rule, std::string_view code, const std::string& source) {
    const py::ParseResult parse = py::parse_module(source);
    EXPECT_TRUE(parse.ok()) << "does not parse:\n" << source << "\n"
                            << (parse.errors.empty() ? "" : parse.errors.front().text());
    return positions(rule("pkg/mod.py", parse.module, source), code);
}

} // namespace kel::rules::testing
