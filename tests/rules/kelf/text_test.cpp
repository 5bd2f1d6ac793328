#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/util/text.h"
#include "python/syntax/line_map.h"

namespace kel::rules {
namespace {

TEST(RuleText, TrimsUnicodeWhiteSpace) {
    // NEL, NO-BREAK SPACE, EN QUAD, LINE SEPARATOR, IDEOGRAPHIC SPACE trim;
    // ZERO WIDTH SPACE and the byte-order mark are not white space.
    EXPECT_EQ(trim("\t\x0B\x0C\r\n x \xC2\x85\xC2\xA0"), "x");
    EXPECT_EQ(trim("\xE2\x80\x80\xE2\x80\xA8x\xE3\x80\x80"), "x");
    EXPECT_EQ(trim_start("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
    EXPECT_EQ(trim_end("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
    EXPECT_EQ(trim_start("  a b  "), "a b  ");
    EXPECT_EQ(trim_end("  a b  "), "  a b");
    EXPECT_TRUE(is_blank(" \t\r"));
    EXPECT_FALSE(is_blank(" #"));
    // A malformed sequence is not white space.
    EXPECT_EQ(trim(" \xC2 "), "\xC2");
}

// Lines break where the line index breaks them, and a line text holds no
// break; line 1 begins past a byte-order mark.
TEST(RuleText, LineTextsSplitAtTheLineIndexBreaks) {
    const std::string text = "a\r\nb\rc\n\r\r\nd";
    const LineTexts lines(text);
    const std::vector<std::string_view> expected = {"a", "b", "c", "", "", "d"};
    ASSERT_EQ(lines.count(), expected.size());
    const py::LineMap map(text);
    for (std::size_t line = 1; line <= expected.size(); ++line) {
        EXPECT_EQ(lines[line], expected[line - 1]) << line;
        EXPECT_EQ(lines.start(line), map.start_of_line(line, text)) << line;
    }
    EXPECT_EQ(LineTexts("x\n").count(), 2u);
    EXPECT_EQ(LineTexts("x\r").count(), 2u);
    EXPECT_EQ(LineTexts("").count(), 1u);
    EXPECT_FALSE(lines.has(0));
    EXPECT_FALSE(lines.has(7));

    const LineTexts marked("\xEF\xBB\xBF# c\r\n\xEF\xBB\xBF\n");
    EXPECT_EQ(marked[1], "# c");
    EXPECT_EQ(marked.start(1), 3u);
    EXPECT_EQ(marked[2], "\xEF\xBB\xBF");
    EXPECT_EQ(LineTexts("\xEF\xBB\xBF")[1], "");
}

TEST(RuleText, PositionsAgreeWithLineMap) {
    const std::string texts[] = {
        "x = 1\n\xC3\xA9\xC3\xA9 = 2  # c\n\n",
        "\xEF\xBB\xBFx = 1  # c\ny\n",
        "a = 1\r\nb = 2\r\n",
        "a\rb\rc",
        "a\n\r\r\nb\r",
        "\xEF\xBB\xBF\r\xEF\xBB\xBF",
        "",
    };
    for (const std::string& text : texts) {
        const py::LineMap map(text);
        const SourceLines lines(text);
        for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
            EXPECT_EQ(lines.position_of(offset), map.position_of(offset, text)) << offset;
            EXPECT_EQ(lines.line_of(offset), map.line_of(offset)) << offset;
        }
    }
}

// Lookups that go forward by a line, by a few, by many, and back again,
// over lines of every length: the line texts answer as the line index does.
TEST(RuleText, LinesOfOffsetsInAnyOrderAgreeWithLineMap) {
    std::string text;
    for (int n = 0; n < 400; ++n) text += std::string(static_cast<std::size_t>(n % 9 == 0 ? 0 : n % 50), 'x') + "\n";
    const py::LineMap map(text);
    const LineTexts lines(text);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t step : {1u, 30u, 170u, 900u, 5000u}) {
        for (std::uint32_t at = 0; at <= text.size(); at += step) offsets.push_back(at);
    }
    for (std::uint32_t k = 0; k < 500; ++k) offsets.push_back((k * 7919u) % static_cast<std::uint32_t>(text.size() + 1));
    for (const std::uint32_t at : offsets) ASSERT_EQ(lines.line_of(at), map.line_of(at)) << at;
}

} // namespace
} // namespace kel::rules
