// Running one design rule over a small source in tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/violation.h"
#include "python/syntax/parser.h"

namespace kel::rules::testing {

// One expected finding: its position and detail (absent for rules without
// one).
struct Finding {
    std::size_t line = 0;
    std::size_t column = 0;
    std::optional<std::string> detail;

    friend bool operator==(const Finding&, const Finding&) = default;
    friend void PrintTo(const Finding& f, std::ostream* os) {
        *os << f.line << ":" << f.column;
        if (f.detail) *os << " \"" << *f.detail << "\"";
    }
};

// A source with the findings one rule must produce for it, in order.
struct Case {
    std::string_view name;
    std::string_view source;
    std::vector<Finding> expected;
};

using TreeRule = Violations (*)(std::string_view path, const py::Module& module, std::string_view source);

inline constexpr std::string_view kTestPath = "pkg/sample.py";

// Parses `source`, runs `rule` on it, checks that every finding carries the
// rule's code, message and the path given, and returns the findings.
inline std::vector<Finding> run_rule(TreeRule rule, std::string_view code, std::string_view message,
                                     std::string_view source) {
    const py::ParseResult parsed = py::parse_module(source);
    if (!parsed.ok()) {
        ADD_FAILURE() << "source does not parse: " << parsed.errors.front().message;
        return {};
    }
    std::vector<Finding> found;
    for (const Violation& v : rule(kTestPath, parsed.module, source)) {
        EXPECT_EQ(v.code, code);
        EXPECT_EQ(v.message, message);
        EXPECT_EQ(v.path, kTestPath);
        found.push_back(Finding{v.line, v.column, v.detail});
    }
    return found;
}

// Runs every case of a table, naming the failing case.
inline void run_cases(TreeRule rule, std::string_view code, std::string_view message, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(run_rule(rule, code, message, c.source), c.expected);
    }
}

} // namespace kel::rules::testing
