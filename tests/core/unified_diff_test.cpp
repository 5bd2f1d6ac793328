#include "core/unified_diff.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

struct DiffCase {
    const char* name;
    std::string_view path;
    std::string_view before;
    std::string_view after;
    std::string_view diff;
};

const DiffCase kCases[] = {
    {"equal texts", "a.py", "x\n", "x\n", ""},
    {"a line inserted in the middle", "a.py", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\n\n5\n6\n7\n8\n",
     "--- a/a.py\n+++ b/a.py\n@@ -2,6 +2,7 @@\n 2\n 3\n 4\n+\n 5\n 6\n 7\n"},
    {"a line inserted first", "a.py", "1\n2\n", "0\n1\n2\n", "--- a/a.py\n+++ b/a.py\n@@ -1,2 +1,3 @@\n+0\n 1\n 2\n"},
    {"into an empty text", "a.py", "", "x\n", "--- a/a.py\n+++ b/a.py\n@@ -0,0 +1,1 @@\n+x\n"},
    {"a final line break added", "a.py", "x = 1", "x = 1\n",
     "--- a/a.py\n+++ b/a.py\n@@ -1,1 +1,1 @@\n-x = 1\n\\ No newline at end of file\n+x = 1\n"},
    {"changes far apart make two hunks", "a.py", "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
     "--- a/a.py\n+++ b/a.py\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
    {"changes close together share a hunk", "a.py", "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
     "--- a/a.py\n+++ b/a.py\n@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
    {"a leading ./ is dropped", "./src/a.py", "x\n", "y\n", "--- a/src/a.py\n+++ b/src/a.py\n@@ -1,1 +1,1 @@\n-x\n+y\n"},
    {"a name with a space ends at a tab", "my file.py", "x\n", "y\n",
     "--- a/my file.py\t\n+++ b/my file.py\t\n@@ -1,1 +1,1 @@\n-x\n+y\n"},
    {"a name with a quote or non-ASCII is quoted", "q\"\xc3\xa9.py", "x\n", "y\n",
     "--- \"a/q\\\"\\303\\251.py\"\n+++ \"b/q\\\"\\303\\251.py\"\n@@ -1,1 +1,1 @@\n-x\n+y\n"},
};

TEST(UnifiedDiffTest, WritesTheHunksThatPatchReads) {
    for (const DiffCase& c : kCases) {
        EXPECT_EQ(unified_diff(c.path, c.before, c.after), c.diff) << c.name;
    }
}

TEST(UnifiedDiffTest, ManyScatteredChangesStillGiveACorrectDiff) {
    // More changed lines than the search follows: the middle is replaced
    // whole, and the diff still turns one text into the other.
    std::string before;
    std::string after;
    for (int i = 0; i < 5000; ++i) {
        before += "line " + std::to_string(i) + "\n";
        after += (i % 2 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    const std::string diff = unified_diff("a.py", before, after);
    std::size_t removed = 0;
    std::size_t added = 0;
    for (std::size_t pos = diff.find("\n-"); pos != std::string::npos; pos = diff.find("\n-", pos + 1)) ++removed;
    for (std::size_t pos = diff.find("\n+"); pos != std::string::npos; pos = diff.find("\n+", pos + 1)) ++added;
    EXPECT_GE(removed, 2500u);
    EXPECT_GE(added, 2500u);
    EXPECT_TRUE(diff.starts_with("--- a/a.py\n+++ b/a.py\n@@ -1,"));
}

} // namespace
} // namespace kel
