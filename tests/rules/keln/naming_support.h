// Shared helpers of the naming-rule tests: parse a small source, run one
// rule, and compare its findings as (line, column, detail) triples.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/violation.h"
#include "python/syntax/parser.h"

namespace kel::rules::testing {

struct Found {
    std::size_t line;
    std::size_t column;
    std::string detail;

    bool operator==(const Found&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        return out << f.line << ":" << f.column << " " << f.detail;
    }
};

inline std::vector<Found> positions(const Violations& violations) {
    std::vector<Found> out;
    for (const Violation& v : violations) out.push_back({v.line, v.column, v.detail.value_or("<none>")});
    return out;
}

// Parses `source` and runs `check(path, module, source)`. A source that
// does not parse fails the calling test.
template <class Check>
Violations run_rule(std::string_view source, Check&& check) {
    py::ParseResult parsed = py::parse_module(source);
    EXPECT_TRUE(parsed.ok()) << "does not parse:\n" << source << "\n"
                             << (parsed.errors.empty() ? std::string() : parsed.errors.front().text());
    return check("pkg/mod.py", parsed.module, source);
}

struct Case {
    std::string_view source;
    std::vector<Found> expected;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.source; }

} // namespace kel::rules::testing
