#include "core/file_io.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace kel {
namespace {

using testing_support::TempDir;

// One buffer serves files of every size in turn: each text is exactly its
// file, followed by a NUL, whatever longer text the buffer held before.
TEST(ReadIntoBufferTest, EachFileReadsWholeWhateverTheBufferHeld) {
    TempDir dir;
    const std::string long_text = std::string(5000, 'x') + "\n";
    const std::string files[] = {
        dir.write("long.py", long_text),
        dir.write("short.py", "ab\n"),
        dir.write("empty.py", ""),
        dir.write("longer.py", std::string(20000, 'y')),
        dir.write("again.py", "é = 1\n"),
    };
    const std::string expected[] = {long_text, "ab\n", "", std::string(20000, 'y'), "é = 1\n"};
    std::string buffer;
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const auto text = read_text_file_into(files[i], buffer);
        ASSERT_TRUE(text.has_value()) << files[i];
        EXPECT_EQ(*text, expected[i]) << files[i];
        EXPECT_EQ(text->data(), buffer.data());
        ASSERT_LT(text->size(), buffer.size());
        EXPECT_EQ(text->data()[text->size()], '\0');
    }
}

// The errors are those of the reader that returns a string, also after a
// buffer grew past the size limit on an earlier file.
TEST(ReadIntoBufferTest, ErrorsAndLimitsMatchTheStringReader) {
    TempDir dir;
    const std::string big = dir.write("big.py", std::string(300, 'x'));
    const std::string small = dir.write("small.py", std::string(101, 'x'));
    const std::string bad = dir.write("bad.py", "ok\xFF\n");
    std::string buffer;
    ASSERT_TRUE(read_text_file_into(big, buffer).has_value());
    struct Case {
        std::string path;
        std::size_t max_size;
    };
    const Case cases[] = {{small, 100}, {small, 101}, {bad, kMaxTextFileSize}, {dir / "missing.py", kMaxTextFileSize},
                          {dir.path(), kMaxTextFileSize}};
    for (const Case& test : cases) {
        const auto into = read_text_file_into(test.path, buffer, test.max_size);
        const auto whole = read_text_file(test.path, test.max_size);
        ASSERT_EQ(into.has_value(), whole.has_value()) << test.path;
        if (whole.has_value()) {
            EXPECT_EQ(*into, *whole);
        } else {
            EXPECT_EQ(into.error().message(), whole.error().message()) << test.path;
        }
    }
    EXPECT_EQ(read_text_file_into(small, buffer, 100).error().message(), "file too large");
    EXPECT_EQ(read_text_file_into(bad, buffer).error().message(), "stream did not contain valid UTF-8");
}

} // namespace
} // namespace kel
