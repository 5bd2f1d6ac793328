#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "python/rules/util/modules.h"
#include "python/syntax/line_map.h"

namespace kel::py {
namespace {

// Line starts by the definition, one byte at a time.
std::vector<std::uint32_t> starts_by_definition(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool breaks = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        if (breaks) starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return starts;
}

std::vector<std::uint32_t> starts_of(const LineMap& map, std::string_view text) {
    std::vector<std::uint32_t> starts;
    for (std::size_t line = 1; line <= map.line_count(); ++line) starts.push_back(map.start_of_line(line, text));
    return starts;
}

// Texts of every length around the block sizes of the scanners (16 and 64
// bytes), with line feeds at random places, densely packed, and at block
// edges; some with carriage returns.
std::vector<std::string> texts_of_many_shapes() {
    std::vector<std::string> texts;
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 200; ++length) {
        for (const char* alphabet : {"ab\n", "\n", "abcdefgh\n", "a\r\n", "a\rb\n"}) {
            const std::string_view letters(alphabet);
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
            texts.push_back(text);
        }
        std::string edges(length, 'x');
        for (std::size_t i = 63; i < length; i += 64) edges[i] = '\n';
        texts.push_back(edges);
    }
    return texts;
}

TEST(LineIndex, LineStartsMatchTheDefinitionForEveryShape) {
    for (const std::string& text : texts_of_many_shapes()) {
        EXPECT_EQ(starts_of(LineMap(text), text), starts_by_definition(text)) << testing::PrintToString(text);
    }
}

// Every line a search may start from and every offset around the line
// starts, over gaps of one byte to hundreds (stretches longer than the near
// part of the search, and runs of one-byte lines): the answer is the number
// of starts at or before the offset.
TEST(LineIndex, LineSearchFromAnyLineMatchesACount) {
    std::vector<std::uint32_t> starts{0};
    for (std::uint32_t k = 1; k < 300; ++k) starts.push_back(starts.back() + 1 + (k * 37) % (k < 150 ? 3 : 200));
    const auto counted = [&](std::uint32_t offset) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    };
    for (std::uint32_t offset = 0; offset <= starts.back() + 2; ++offset) {
        ASSERT_EQ(count_starts_up_to(starts, offset), counted(offset)) << offset;
        for (std::size_t from = 1; from <= starts.size() && starts[from - 1] <= offset; ++from) {
            ASSERT_EQ(line_from(starts, from, offset), counted(offset)) << "from " << from << ", offset " << offset;
        }
    }
}

TEST(LineIndex, CountLinesCountsLineFeedsAndAnUnterminatedLastLine) {
    for (const std::string& text : texts_of_many_shapes()) {
        std::uint64_t expected = 0;
        for (char c : text) expected += c == '\n' ? 1 : 0;
        if (!text.empty() && text.back() != '\n') ++expected;
        EXPECT_EQ(rules::count_lines(text), expected) << testing::PrintToString(text);
    }
    // Long runs of line feeds: every counter lane fills up many times over.
    for (const std::size_t n : {std::size_t{255 * 16}, std::size_t{255 * 16 + 1}, std::size_t{256 * 16 * 3 + 5}}) {
        EXPECT_EQ(rules::count_lines(std::string(n, '\n')), n);
    }
}

} // namespace
} // namespace kel::py
