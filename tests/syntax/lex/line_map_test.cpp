#include "python/syntax/line_map.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace kel::py {
namespace {

TEST(LineMap, LineStartsAtEveryLineBreakForm) {
    const std::string_view text = "a\nb\r\nc\rd";
    const LineMap map(text);
    EXPECT_EQ(map.line_count(), 4u);
    const std::uint32_t starts[] = {0, 2, 5, 7};
    for (std::size_t line = 1; line <= 4; ++line) EXPECT_EQ(map.start_of_line(line, text), starts[line - 1]);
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
