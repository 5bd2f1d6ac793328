/*
 * Takes one EditList through filling, copying, moving, assigning and clearing, and compares the
 * replacement texts in order after each change. The steps build on each other, so their order
 * matters.
 */
#include "core/violation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kel::EditList;
using kel::TextEdit;

std::vector<std::string> replacements(const EditList& edits) {
    std::vector<std::string> out;
    for (const TextEdit& edit : edits) out.push_back(edit.replacement);
    return out;
}

// The list keeps its edits in order through copies, moves and assignments;
// each copy owns its own edits.
TEST(EditList, KeepsItsEditsInOrderThroughCopiesAndMoves) {
    EditList edits;
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(edits.begin(), edits.end());
    edits.push_back(TextEdit{.start = 1, .end = 2, .replacement = "a"});
    // Pushed as a const object, so this edit is copied, not moved. Forty characters exceed the
    // inline buffer of the common std::string implementations, so the copy needs its own storage.
    const TextEdit second{.start = 3, .end = 3, .replacement = std::string(40, 'b')};
    edits.push_back(second);
    TextEdit& third = edits.emplace_back();
    third.start = third.end = 9;
    third.replacement = "\r\n";
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits.front().start, 1u);
    EXPECT_EQ(edits[2].start, 9u);
    const std::vector<std::string> want{"a", std::string(40, 'b'), "\r\n"};
    EXPECT_EQ(replacements(edits), want);

    EditList copy(edits);
    EXPECT_EQ(replacements(copy), want);
    EXPECT_NE(&copy.front(), &edits.front());
    EditList moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(replacements(moved), want);

    EditList assigned;
    // The old edit must vanish on assignment instead of staying in front of the new ones.
    assigned.push_back(TextEdit{.replacement = "old"});
    assigned = moved;
    EXPECT_EQ(replacements(assigned), want);
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(replacements(assigned), want);
    // Self-assignment must keep the edits; clearing the target before copying would lose them.
    const EditList& same = assigned;
    assigned = same;
    EXPECT_EQ(replacements(assigned), want);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(replacements(edits), want);
}

} // namespace
