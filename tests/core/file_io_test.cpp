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

namespace kel {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(OutputFileTest, WrittenWholeWhetherNewOrReplaced) {
    TempDir dir;
    const std::string fresh = dir / "fresh.json";
    ASSERT_TRUE(check_writable_destination(fresh).has_value());
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_file_content(fresh, "[]\n").has_value());
    ::umask(mask);
    EXPECT_EQ(read_file(fresh), "[]\n");
    struct stat info;
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // An existing file keeps its mode and gets the whole new text.
    ::chmod(fresh.c_str(), 0600);
    ASSERT_TRUE(write_file_content(fresh, "[1]\n").has_value());
    EXPECT_EQ(read_file(fresh), "[1]\n");
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing but the file is left in the directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(OutputFileTest, PlacesThatCannotTakeTheFileAreRefusedBeforehand) {
    TempDir dir;
    ASSERT_EQ(::symlink((dir / "nowhere.json").c_str(), (dir / "dangling.json").c_str()), 0);
    const std::string cases[] = {"", dir / "missing/out.json", dir.path(), dir / "dangling.json"};
    for (const std::string& path : cases) {
        const auto checked = check_writable_destination(path);
        EXPECT_FALSE(checked.has_value()) << path;
    }
    EXPECT_EQ(check_writable_destination(dir.path()).error().message(), "Is a directory (os error 21)");
}

} // namespace
} // namespace kel
