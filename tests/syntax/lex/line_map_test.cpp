/*
 * Checks the map from byte offsets to lines and columns, both counted from 1. Small texts fix the
 * rules for line breaks, multi-byte characters, a byte order mark and empty input. A larger
 * generated text then compares the map with a plain byte-by-byte count for offsets in mixed order.
 * The map is built from a text and given the same text again for columns and line starts.
 */
#include "python/syntax/line_map.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::py {
namespace {

// The bytes are a 0, "\n" 1, b 2, "\r\n" 3 and 4, c 5, "\r" 6, d 7, so the pair makes one break
// and the lone "\r" another.
TEST(LineMap, LineStartsAtEveryLineBreakForm) {
    const std::string_view text = "a\nb\r\nc\rd";
    const LineMap map(text);
    EXPECT_EQ(map.line_count(), 4u);
    const std::uint32_t starts[] = {0, 2, 5, 7};
    for (std::size_t line = 1; line <= 4; ++line) EXPECT_EQ(map.start_of_line(line, text), starts[line - 1]);
    // A line past the last one starts at the end of the text, here 8.
    EXPECT_EQ(map.start_of_line(5, text), text.size());
    // The "\r" of "\r\n" belongs to line 2, its "\n" too.
    EXPECT_EQ(map.line_of(3), 2u);
    EXPECT_EQ(map.line_of(4), 2u);
    EXPECT_EQ(map.line_of(5), 3u);
    EXPECT_EQ(map.line_of(static_cast<std::uint32_t>(text.size())), 4u);
}

TEST(LineMap, TrailingLineBreakOpensAnEmptyLine) {
    const std::string_view text = "a\n";
    const LineMap map(text);
    EXPECT_EQ(map.line_count(), 2u);
    EXPECT_EQ(map.line_of(2), 2u);
    EXPECT_EQ(map.position_of(2, text), std::make_pair(std::size_t{2}, std::size_t{1}));
}

// é fills bytes 2 and 3 and € bytes 4 to 6, so the space at byte 7 is the third character of its
// line.
TEST(LineMap, ColumnsCountCharacters) {
    const std::string_view text = "x\n\xC3\xA9\xE2\x82\xAC = 1";
    const LineMap map(text);
    EXPECT_EQ(map.position_of(0, text), std::make_pair(std::size_t{1}, std::size_t{1}));
    EXPECT_EQ(map.position_of(2, text), std::make_pair(std::size_t{2}, std::size_t{1}));
    EXPECT_EQ(map.position_of(4, text), std::make_pair(std::size_t{2}, std::size_t{2}));
    EXPECT_EQ(map.position_of(7, text), std::make_pair(std::size_t{2}, std::size_t{3}));
    EXPECT_EQ(map.position_of(8, text), std::make_pair(std::size_t{2}, std::size_t{4}));
}

TEST(LineMap, ByteOrderMarkShiftsOnlyTheFirstLine) {
    const std::string_view text = "\xEF\xBB\xBFx = 1\ny";
    const LineMap map(text);
    EXPECT_EQ(map.position_of(0, text).second, 1u); // never below 1
    EXPECT_EQ(map.position_of(3, text).second, 1u); // the x
    EXPECT_EQ(map.position_of(5, text).second, 3u);
    EXPECT_EQ(map.position_of(9, text), std::make_pair(std::size_t{2}, std::size_t{1}));
}

// Line and column counted the plain way, byte by byte from the start.
std::pair<std::size_t, std::size_t> counted_position(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    // Offsets past the end stop at the text's size, as the map's answers must.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// Runs of empty lines (more lines than a byte count suggests), long lines
// with multi-byte characters on both sides of sixteen-byte blocks, asked
// forward, backward, far apart and past the end: every answer is the
// plain count's.
TEST(LineMap, PositionsInAnyOrderMatchAPlainCount) {
    std::string text(3000, '\n');
    for (std::size_t n = 0; n < 200; ++n) {
        // Line lengths run from 0 to 69 characters and then repeat. The three-byte character falls
        // at every thirteenth place, shifted by the line number, so its alignment varies.
        for (std::size_t i = 0; i < n % 70; ++i) text += (i + n) % 13 == 0 ? "\xE2\x82\xAC" : "x";
        text += '\n';
    }
    text += std::string(2000, '\n') + "tail";
    const LineMap map(text);
    EXPECT_EQ(map.line_count(), counted_position(text, text.size()).first);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t at = 0; at <= text.size() + 2; at += 7) offsets.push_back(at);
    // The bound keeps the unsigned offset from wrapping: at 4 the step still gives 1, and the loop
    // ends there.
    for (std::uint32_t at = static_cast<std::uint32_t>(text.size()) + 2; at > 3; at -= 3) offsets.push_back(at);
    // Multiplying by a large stride makes neighbouring queries jump far apart, and the remainder
    // keeps them inside the text.
    for (std::uint32_t k = 0; k < 2000; ++k) offsets.push_back((k * 7919u) % static_cast<std::uint32_t>(text.size()));
    for (const std::uint32_t at : offsets) {
        ASSERT_EQ(map.position_of(at, text), counted_position(text, at)) << "offset " << at;
        ASSERT_EQ(map.line_of(at), counted_position(text, at).first) << "offset " << at;
    }
}

TEST(LineMap, EmptyText) {
    const LineMap map("");
    EXPECT_EQ(map.line_count(), 1u);
    EXPECT_EQ(map.line_of(0), 1u);
    EXPECT_EQ(map.position_of(0, ""), std::make_pair(std::size_t{1}, std::size_t{1}));
    EXPECT_EQ(map.start_of_line(1, ""), 0u);
    EXPECT_EQ(map.start_of_line(2, ""), 0u);
}

} // namespace
} // namespace kel::py
