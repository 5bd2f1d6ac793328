// The rule tests' harness: parse a small source, run one rule's check,
// check what every finding must carry (the rule's code, its message, the
// path given) and reduce the findings to what varies: line, column, detail,
// and the message for a rule that has several.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/violation.h"
#include "python/syntax/parser.h"

namespace kel::rules::testing {

inline constexpr std::string_view kPath = "pkg/mod.py";
// A path of a test module, for the rules about tests.
inline constexpr std::string_view kTestModulePath = "pkg/tests/test_sample.py";
// In place of a rule's message: the rule has several, and each expected
// finding names its own.
inline constexpr std::string_view kSeveralMessages = "(several messages)";
// In place of a rule's message: the rule has several and the test checks
// them apart; the expected findings name none.
inline constexpr std::string_view kMessagesCheckedApart = "(messages checked apart)";

// One finding as a test expects it. `detail` is absent for a finding
// without one; `message` is empty unless the rule has several messages.
struct Found {
    std::size_t line = 0;
    std::size_t column = 0;
    std::optional<std::string> detail = std::nullopt;
    std::string_view message = {};

    bool operator==(const Found&) const = default;
    friend void PrintTo(const Found& found, std::ostream* os) {
        *os << found.line << ":" << found.column;
        if (found.detail) *os << " `" << *found.detail << "`";
        if (!found.message.empty()) *os << " \"" << found.message << "\"";
    }
};

// A table row: what the case shows (or nothing, when its source says it),
// its source, the findings expected in order.
struct Case {
    Case(std::string_view name, std::string_view source, std::vector<Found> expected)
        : name(name), source(source), expected(std::move(expected)) {}
    Case(std::string_view source, std::vector<Found> expected) : source(source), expected(std::move(expected)) {}

    std::string_view name;
    std::string_view source;
    std::vector<Found> expected;
};

// Parses `source`, which must be valid Python, and runs `check` on it: a
// tree rule (path, module, source), a token rule (path, parse, source), or
// any callable of either shape.
template <class Check>
Violations run(Check&& check, std::string_view source, std::string_view path = kPath) {
    const py::ParseResult parse = py::parse_module(source);
    EXPECT_TRUE(parse.ok()) << "does not parse:\n"
                            << source << "\n"
                            << (parse.errors.empty() ? std::string() : parse.errors.front().text());
    if constexpr (std::is_invocable_v<Check, std::string_view, const py::Module&, std::string_view>) {
        return check(path, parse.module, source);
    } else {
        return check(path, parse, source);
    }
}

// The findings reduced to what varies, after checking that each carries
// `code`, `path` and `message` (or, for kSeveralMessages, with its message).
inline std::vector<Found> found(const Violations& violations, std::string_view code, std::string_view message,
                                std::string_view path = kPath) {
    std::vector<Found> out;
    for (const Violation& v : violations) {
        EXPECT_EQ(v.code, code);
        EXPECT_EQ(v.path, path);
        const bool several = message == kSeveralMessages;
        if (!several && message != kMessagesCheckedApart) {
            EXPECT_EQ(v.message, message);
        }
        out.push_back(Found{v.line, v.column, v.detail, several ? v.message : std::string_view()});
    }
    return out;
}

// run() then found().
template <class Check>
std::vector<Found> findings(Check&& check, std::string_view code, std::string_view message, std::string_view source,
                            std::string_view path = kPath) {
    return found(run(check, source, path), code, message, path);
}

// Every case of a table, the failing one named with its source.
template <class Check>
void expect_cases(Check&& check, std::string_view code, std::string_view message, const std::vector<Case>& cases,
                  std::string_view path = kPath) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.empty() ? std::string(c.source) : std::string(c.name) + "\n" + std::string(c.source));
        EXPECT_EQ(findings(check, code, message, c.source, path), c.expected);
    }
}

} // namespace kel::rules::testing
