/*
 * Checks how source files are found and ordered: path_extension picks a file's type, path_less and
 * sort_paths fix the order, and collect_source_files walks the arguments and returns a sorted
 * list. The walking tests build a small tree in a temporary directory and make it the current one,
 * so that the expected paths can be relative.
 */
#include "core/discovery.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support.h"

namespace kel {
namespace {

using ::testing::ElementsAre;
using testing_support::ScopedCwd;
using testing_support::TempDir;

// Extensions are written without the dot, the form path_extension returns.
constexpr std::string_view kPy[] = {"py"};

TEST(PathExtensionTest, TakesTheTextAfterTheLastDotOfTheLastComponent) {
    // nullopt means no extension, while "a." has an empty one. A dot that starts the name does not
    // count, so ".py" has none, but in "..py" the second dot does. A trailing slash is ignored.
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"a.py", "py"},
        {"dir/a.b.py", "py"},
        {"dir.d/a", std::nullopt},
        {".py", std::nullopt},
        {"dir/.py", std::nullopt},
        {"..py", "py"},
        {".hidden.py", "py"},
        {"a.", ""},
        {"a.PY", "PY"},
        {"a.py/", "py"},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(path_extension(path), expected) << path;
}

TEST(PathOrderTest, ComparesComponentByComponent) {
    // Comparing whole strings would put "a-b.py" before "a/b.py", since '-' sorts below '/'. By
    // component, "a" is a prefix of "a-b.py" and so comes first. A leading "." counts as a
    // component.
    std::vector<std::string> paths = {"a.py", "a-b.py", "a/b.py", "b.py", "B.py", "a/a/z.py", "/abs/x.py",
                                      "./x.py", "_x.py"};
    sort_paths(paths);
    EXPECT_THAT(paths, ElementsAre("/abs/x.py", "./x.py", "B.py", "_x.py", "a/a/z.py", "a/b.py", "a-b.py", "a.py",
                                   "b.py"));
}

TEST(PathOrderTest, EquivalentSpellingsKeepTheirOrder) {
    // The three spellings of src/a.py compare equal, so only a stable sort keeps them in the order
    // given.
    std::vector<std::string> paths = {"src//a.py", "src/a.py", "src/./a.py", "b.py"};
    sort_paths(paths);
    EXPECT_THAT(paths, ElementsAre("b.py", "src//a.py", "src/a.py", "src/./a.py"));
    EXPECT_FALSE(path_less("src/a.py", "src/a.py/"));
    EXPECT_TRUE(path_less("\x7f.py", "\x80.py"));  // bytes compare unsigned
}

// Sorting agrees with the pairwise order on paths built from every kind of
// component and spelling, duplicates and equivalent spellings included.
TEST(PathOrderTest, SortingAgreesWithThePairwiseOrder) {
    // 14 parts in both places, with five slashed endings and one plain joining, give 14 * 14 * 6 =
    // 1176 paths. The bytes lie on both sides of '/' and of 0x80, where a shortcut in sort_paths
    // could differ from path_less.
    const std::string parts[] = {"",   "/",      ".",    "..",   "a",    "a-b", "a.py",
                                 "ab", "a\x01", "\x04", "\x80", "\x7f", "_",   "A"};
    std::vector<std::string> paths;
    for (const std::string& first : parts) {
        for (const std::string& second : parts) {
            for (const std::string_view third : {"", "/", "/x", "//x", "/./x"}) {
                paths.push_back(first + "/" + second + std::string(third));
            }
            paths.push_back(first + second);
        }
    }
    std::vector<std::string> expected = paths;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return path_less(a, b); });
    sort_paths(paths);
    EXPECT_EQ(paths, expected);
}

TEST(CollectSourceFilesTest, WalksDirectoriesSortsAndKeepsDuplicates) {
    TempDir dir;
    dir.write("dir/z.py", "");
    dir.write("dir/a.txt", "");
    dir.write("dir/.hidden/x.py", "");
    dir.write("dir/sub/y.PY", "");
    dir.write("dir/.venv/lib/site.py", "");
    dir.write("b.py", "");
    dir.write("a.py", "");
    ScopedCwd cwd(dir.path());

    // Arguments that do not exist are kept as they are, even without the extension, so that a
    // later read can report them. Files inside a directory must match exactly, which drops y.PY,
    // and dir/z.py appears twice because it is also named directly.
    const std::vector<std::string> args = {"dir", "b.py", "a.py", "missing_dir", "missing.py", "dir/z.py"};
    auto files = collect_source_files(args, kPy);
    ASSERT_TRUE(files.has_value()) << files.error().message();
    EXPECT_THAT(*files, ElementsAre("a.py", "b.py", "dir/.hidden/x.py", "dir/.venv/lib/site.py", "dir/z.py",
                                    "dir/z.py", "missing.py", "missing_dir"));
}

TEST(CollectSourceFilesTest, JoinsEntriesOntoTheDirectoryAsWritten) {
    TempDir dir;
    dir.write("src/a.py", "");
    ScopedCwd cwd(dir.path());
    // The same file is reached three ways and listed three times, each under its argument's
    // spelling. "src/" must not give a double slash.
    const std::vector<std::string> args = {"src/", "./src", dir.path()};
    auto files = collect_source_files(args, kPy);
    ASSERT_TRUE(files.has_value());
    EXPECT_THAT(*files, ElementsAre(dir.path() + "/src/a.py", "./src/a.py", "src/a.py"));
}

TEST(CollectSourceFilesTest, FollowsDirectoryLinksButCutsCycles) {
    TempDir dir;
    dir.write("tree/a.py", "");
    dir.write("other/b.py", "");
    std::filesystem::create_directory_symlink("..", dir / "tree/up");     // cycle through the parent
    std::filesystem::create_directory_symlink(".", dir / "tree/self");    // cycle onto itself
    std::filesystem::create_directory_symlink("../other", dir / "tree/o"); // a link elsewhere
    std::filesystem::create_symlink("a.py", dir / "tree/link.py");
    ScopedCwd cwd(dir.path());

    const std::vector<std::string> args = {"tree"};
    auto files = collect_source_files(args, kPy);
    ASSERT_TRUE(files.has_value()) << files.error().message();
    // tree/up leads to the root of the walk's parent, whose tree/ is on the
    // walk path; its other/ is walked once through the link.
    EXPECT_THAT(*files, ElementsAre("tree/a.py", "tree/link.py", "tree/o/b.py", "tree/up/other/b.py"));
}

TEST(CollectSourceFilesTest, UnreadableDirectoryEndsTheWalk) {
    TempDir dir;
    dir.write("src/locked/x.py", "");
    dir.write("src/a.py", "");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "src/locked").c_str(), 0);
    ScopedCwd cwd(dir.path());
    // Root can read a directory whatever its mode, so the walk runs without privileges. The result
    // tells failures apart: 1 if the walk succeeded, 2 if the error text differs, 0 if all is as
    // expected.
    const int result = testing_support::run_unprivileged([] {
        const std::vector<std::string> args = {"src"};
        auto files = collect_source_files(args, kPy);
        if (files.has_value()) return 1;
        return files.error().message() == "reading directory src/locked: Permission denied (os error 13)" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace kel
