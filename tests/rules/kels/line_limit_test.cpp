#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "python/rules/util/modules.h"
#include "python/syntax/line_map.h"

namespace kel::rules {
namespace {

// The finding of a limit of one line, or nothing, as "line:column detail".
std::optional<std::string> over_one_line(std::string_view text, const py::LineMap* lines = nullptr) {
    const Violations found = check_line_limit("m.py", text, 1, "KELS01", "Module exceeds the line limit", lines);
    if (found.empty()) return std::nullopt;
    return std::to_string(found[0].line) + ":" + std::to_string(found[0].column) + " " + found[0].detail.value_or("");
}

// A check shares the line index of the text; the count read off it must be
// the count of line feeds whatever the line breaks and the end of the text.
TEST(LineLimit, SharedLineIndexGivesTheSameCount) {
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"a", std::nullopt},
        {"a\n", std::nullopt},
        {"\n", std::nullopt},
        {"a\nb", "2:1 2 lines, limit 1"},
        {"a\nb\n", "2:1 2 lines, limit 1"},
        {"\n\n", "2:1 2 lines, limit 1"},
        {"a\n\nb\n\n", "2:1 4 lines, limit 1"},
        // A lone carriage return ends a line of the index but is no line
        // feed: these texts have one line each for the count.
        {"a\rb", std::nullopt},
        {"a\rb\r", std::nullopt},
        {"a\r\nb", "2:1 2 lines, limit 1"},
        {"a\r\nb\r\n", "2:1 2 lines, limit 1"},
        {"a\rb\nc", "2:1 2 lines, limit 1"},
    };
    for (const Case& c : cases) {
        const std::string text(c.text);
        EXPECT_EQ(over_one_line(text), c.expected) << "alone: " << testing::PrintToString(text);
        const py::LineMap lines(text);
        EXPECT_EQ(over_one_line(text, &lines), c.expected) << "shared: " << testing::PrintToString(text);
    }
}

} // namespace
} // namespace kel::rules
