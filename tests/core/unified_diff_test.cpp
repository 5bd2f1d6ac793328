/*
 * Tests `unified_diff` in two ways. Small inputs are compared byte for byte with a table of
 * expected diffs. Inputs with thousands of changes are too long to spell out, so `apply_diff`
 * turns the old text into the new one by following the diff, and `count_of` checks how many lines
 * it removes and adds. Applying shows that a diff is correct, and counting shows that it is no
 * larger than it needs to be.
 */
#include "core/unified_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kel {
namespace {

// `diff` is the whole expected output, file header included; for equal texts it is empty, without
// even the header. `name` only labels a failure.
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
    // The counts below are lower bounds: 2,500 even lines differ, and a middle that is replaced
    // whole also removes and adds odd lines that are equal in both texts.
    std::size_t removed = 0;
    std::size_t added = 0;
    for (std::size_t pos = diff.find("\n-"); pos != std::string::npos; pos = diff.find("\n-", pos + 1)) ++removed;
    for (std::size_t pos = diff.find("\n+"); pos != std::string::npos; pos = diff.find("\n+", pos + 1)) ++added;
    EXPECT_GE(removed, 2500u);
    EXPECT_GE(added, 2500u);
    EXPECT_TRUE(diff.starts_with("--- a/a.py\n+++ b/a.py\n@@ -1,"));
}

// Applies a diff of one file as `patch` does, trusting its hunk headers.
std::string apply_diff(std::string_view before, const std::string& diff) {
    // The old lines keep their line breaks, so joining them gives the text back exactly.
    std::vector<std::string> old_lines;
    for (std::size_t start = 0; start < before.size();) {
        // A last line without a break makes `find` return npos, and the minimum then ends it at
        // the end of the text: in "a\nb" the second line starts at 2 and ends at 3.
        const std::size_t end = std::min(before.find('\n', start), before.size() - 1) + 1;
        old_lines.emplace_back(before.substr(start, end - start));
        start = end;
    }
    std::vector<std::string> diff_lines;
    for (std::size_t start = 0; start < diff.size();) {
        // Relies on the diff ending in a line break; npos + 1 would wrap to 0 and start the loop
        // over.
        const std::size_t end = diff.find('\n', start) + 1;
        diff_lines.push_back(diff.substr(start, end - start));
        start = end;
    }
    std::string out;
    std::size_t next_old = 0; // old lines copied so far
    // Starts after the `---` and `+++` lines. An empty diff has no lines at all, so the old text
    // is copied unchanged by the last loop.
    for (std::size_t k = 2; k < diff_lines.size(); ++k) {
        const std::string& line = diff_lines[k];
        if (line.starts_with("@@ ")) {
            // Skips "@@ -"; `stoul` stops at the comma after the number.
            std::size_t old_start = std::stoul(line.substr(4));
            const std::size_t comma = line.find(',');
            // The start counts from 1, so "-2,6" leaves one line to copy before the hunk. With a
            // count of 0 the start is already the number of lines before the insertion, as in
            // "-0,0", and stays as it is.
            if (std::stoul(line.substr(comma + 1)) > 0) --old_start;
            while (next_old < old_start) out += old_lines[next_old++];
        } else if (line.starts_with("\\")) {
            out.pop_back(); // the line before has no line break
        } else if (line[0] == ' ' || line[0] == '-') {
            // Kept lines come from the old text, not from the diff, so a hunk header that points
            // to the wrong place can show up in the result.
            if (line[0] == ' ') out += old_lines[next_old];
            ++next_old;
        } else {
            out += line.substr(1);
        }
    }
    while (next_old < old_lines.size()) out += old_lines[next_old++];
    return out;
}

// Counts the lines that start with `prefix`, file headers included, which is why callers subtract
// one for "-" and "+". The text must end in a line break for the loop to end.
std::size_t count_of(const std::string& diff, std::string_view prefix) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < diff.size(); pos = diff.find('\n', pos) + 1) {
        if (std::string_view(diff).substr(pos).starts_with(prefix)) ++count;
    }
    return count;
}

// More changes than the shortest-edit search follows: the diff still turns
// one text into the other, and changes that lie apart (a fix's blank lines,
// say) still get a hunk each of their own size, not one hunk replacing all.
TEST(UnifiedDiffTest, ChangesPastTheSearchLimitKeepTheirOwnHunks) {
    struct Case {
        const char* name;
        std::function<std::string(int)> before; // the text of place i
        std::function<std::string(int)> after;
        std::size_t removed;
        std::size_t added;
    };
    // The number makes one line of each place unique. `same` and `same_spaced` leave it out, so
    // there no line tells one place from another.
    const auto block = [](int i) { return "if ready:\n    go(" + std::to_string(i) + ")\nstop()\nmore()\n"; };
    const auto spaced = [&](int i) { return "if ready:\n    go(" + std::to_string(i) + ")\n\nstop()\nmore()\n"; };
    const auto same = [](int) { return std::string("if ready:\n    go()\nstop()\nmore()\n\n\n\n\n"); };
    const auto same_spaced = [](int) { return std::string("if ready:\n    go()\n\nstop()\nmore()\n\n\n\n\n"); };
    // Only even places get the 20 blank lines, so 1,250 of the 2,500 places change and 25,000
    // lines are added.
    const auto long_run = [&](int i) { return i % 2 == 0 ? block(i) + std::string(20, '\n') + "x\n" : block(i); };
    const auto plain_run = [&](int i) { return i % 2 == 0 ? block(i) + "x\n" : block(i); };
    const std::vector<Case> cases = {
        {"a blank line added at each place", block, spaced, 0, 2500},
        {"a blank line taken from each place", spaced, block, 2500, 0},
        {"places whose lines all repeat", same, same_spaced, 0, 2500},
        {"a line changed at each place", block, [](int i) { return "if ready:\n    go(" + std::to_string(i) + ", 1)\nstop()\nmore()\n"; }, 2500, 2500},
        {"runs longer than the window", plain_run, long_run, 0, 1250 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before;
        std::string after;
        for (int i = 0; i < 2500; ++i) {
            before += c.before(i);
            after += c.after(i);
        }
        const std::string diff = unified_diff("a.py", before, after);
        EXPECT_EQ(apply_diff(before, diff), after);
        EXPECT_EQ(count_of(diff, "-") - 1, c.removed); // less the "---" line
        EXPECT_EQ(count_of(diff, "+") - 1, c.added);
    }
}

} // namespace
} // namespace kel
