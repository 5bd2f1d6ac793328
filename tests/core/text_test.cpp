#include "core/text.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, ValidatesAndRepairsMaximalInvalidSubparts) {
    struct Case {
        std::string_view input;
        bool valid;
        std::string repaired;
    };
    const std::string r = kFffd;
    const Case cases[] = {
        {"", true, ""},
        {"plain ascii that is longer than eight bytes", true, "plain ascii that is longer than eight bytes"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", false, "a" + r + "b"},
        {"\xC3", false, r},                            // truncated at the end
        {"\xE2\x82", false, r},                        // one replacement for a truncated sequence
        {"\xE2\x82" "x", false, r + "x"},
        {"\xC0\xAF", false, r + r},                    // overlong lead bytes are never valid
        {"\xE0\x80\xAF", false, r + r + r},            // overlong three-byte form
        {"\xED\xA0\x80", false, r + r + r},            // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},    // past U+10FFFF
        {"\xF0\x9F\x98", false, r},
        {"\x80\x80", false, r + r},
        {"12345678\xFF", false, "12345678" + r},
        {std::string_view("nul\0byte", 8), true, std::string("nul\0byte", 8)},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(is_valid_utf8(test.input), test.valid) << ::testing::PrintToString(std::string(test.input));
        EXPECT_EQ(lossy_utf8(test.input), test.repaired) << ::testing::PrintToString(std::string(test.input));
    }
}

// Long ASCII runs are checked many bytes at a time: a bad byte or a
// multi-byte character is found at every offset within and across them.
TEST(Utf8Test, FindsEveryByteOfALongAsciiRun) {
    const std::string run(100, 'a');
    for (std::size_t at = 0; at <= run.size(); ++at) {
        const std::string bad = run.substr(0, at) + "\xFF" + run.substr(at);
        EXPECT_FALSE(is_valid_utf8(bad)) << at;
        EXPECT_EQ(lossy_utf8(bad), run.substr(0, at) + kFffd + run.substr(at)) << at;
        const std::string good = run.substr(0, at) + "\xE2\x82\xAC" + run.substr(at);
        EXPECT_TRUE(is_valid_utf8(good)) << at;
        EXPECT_FALSE(is_valid_utf8(good.substr(0, at + 2))) << at;
    }
}

TEST(TrimTest, RemovesUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_whitespace(" \t\xC2\xA0" "a b\xE2\x80\x83\xE3\x80\x80\n"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0"), "");
    EXPECT_EQ(trim_unicode_whitespace_end("x\xC3\xA9 \n"), "x\xC3\xA9");
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space is not white space
}

TEST(QuoteTest, EscapesLikeADebugString) {
    EXPECT_EQ(quote_for_message("a\"b\\c\n\t\x01\x7F" "\xC3\xA9"), "\"a\\\"b\\\\c\\n\\t\\u{1}\\u{7f}\xC3\xA9\"");
}

} // namespace
} // namespace kel
