// Runs one tree rule over a small source and reduces its findings to the
// parts that vary (line, column, detail), after checking the fixed ones.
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

struct Found {
    std::size_t line;
    std::size_t column;
    std::optional<std::string> detail = std::nullopt;

    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Found& found) {
    os << found.line << ":" << found.column;
    if (found.detail) os << " [" << *found.detail << "]";
    return os;
}

using TreeRule = Violations (*)(std::string_view, const py::Module&, std::string_view);

// A table row: what the case shows, its source, the findings expected.
struct Case {
    std::string_view what;
    std::string_view source;
    std::vector<Found> expected;
};

inline constexpr std::string_view kPath = "pkg/tests/test_sample.py";

// Parses `source`, runs `rule`, checks that every finding carries `code`,
// `message` and the path, and returns their positions and details in order.
inline std::vector<Found> run_rule(TreeRule rule, std::string_view source, std::string_view code,
                                   std::string_view message) {
    py::ParseResult parsed = py::parse_module(source);
    EXPECT_TRUE(parsed.ok()) << "source does not parse:\n" << source;
    std::vector<Found> found;
    for (const Violation& v : rule(kPath, parsed.module, source)) {
        EXPECT_EQ(v.code, code);
        EXPECT_EQ(v.message, message);
        EXPECT_EQ(v.path, kPath);
        found.push_back(Found{v.line, v.column, v.detail});
    }
    return found;
}

inline void expect_cases(TreeRule rule, std::string_view code, std::string_view message,
                         const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + "\n" + std::string(c.source));
        EXPECT_EQ(run_rule(rule, c.source, code, message), c.expected);
    }
}

} // namespace kel::rules::testing
