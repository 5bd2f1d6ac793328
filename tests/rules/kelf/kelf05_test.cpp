/*
 * Runs one table of comment blocks through both halves of KELF05: the check, which reports
 * continuation lines that start at the wrong column, and the fix, which moves them. Each case
 * holds a source, the positions to report and the repaired text. The fix test feeds its output
 * back into the check, which ties the two halves together. Text that does not parse is tested
 * apart, since it must come back unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/kelf05_comments_align.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Found;

constexpr std::string_view kMsg = "Continuation line must align under the first word of the comment";

// Cases list just line and column, because the rule's one message is handed over here.
std::vector<Found> check(const std::string& source) {
    return testing::findings(check_comment_alignment, "KELF05", kMsg, source);
}

struct Case {
    std::string name;
    std::string source;
    std::vector<Found> expected;
    std::string fixed; // the fix's output; empty when the text comes back unchanged
};

// Both tests walk this table, so a new case is checked and fixed without further code. The static
// local is built once, on the first call.
const std::vector<Case>& cases() {
    // The target is the column of the first word after the prefix. In `x = load()  # NOTE: Cached`
    // the `#` is at 13 and the word at 21, so a later line may carry its `#` anywhere to the left
    // as long as its text starts at 21. Findings point at the `#`, not at the text. Headers that
    // are exempt or break the shape rule set no target, so their continuations go unreported.
    static const std::vector<Case> table = {
        {"aligned", "# NOTE: The gateway returns cents,\n#       stores whole units.\n", {}, ""},
        {"misaligned", "# NOTE: The gateway returns cents,\n#   stores whole units.\n", {{2, 1}},
         "# NOTE: The gateway returns cents,\n#       stores whole units.\n"},
        {"indented header",
         "def f():\n    # TODO: Reconcile the ledger,\n    #       then settle.\n    #   and report.\n    pass\n",
         {{4, 5}},
         "def f():\n    # TODO: Reconcile the ledger,\n    #       then settle.\n    #       and report.\n    pass\n"},
        {"header after code",
         "x = load()  # NOTE: Cached for a day,\n"
         "            #       under the key.\n"
         "#                   Also this.\n"
         "#   But not this.\n",
         {{4, 1}},
         "x = load()  # NOTE: Cached for a day,\n"
         "            #       under the key.\n"
         "#                   Also this.\n"
         "#                   But not this.\n"},
        {"four columns",
         "# XXX: Watch,\n#  a\n#   b\n#    c\n#         d\n", {{2, 1}, {3, 1}, {4, 1}, {5, 1}},
         "# XXX: Watch,\n#      a\n#      b\n#      c\n#      d\n"},
        {"blank continuation is skipped", "# NOTE: A,\n#      \n#       b.\n", {}, ""},
        {"tab counts as one byte", "# NOTE: A,\n#\t\t\t\t\t\t\tb,\n#\tc.\n", {{3, 1}},
         "# NOTE: A,\n#\t\t\t\t\t\t\tb,\n#       c.\n"},
        {"double marks", "## NOTE: A,\n##       b,\n##  c.\n", {{3, 1}}, "## NOTE: A,\n##       b,\n##       c.\n"},
        {"marks right of the target", "# NOTE: A,\n          #  b.\n", {{2, 11}}, "# NOTE: A,\n          #b.\n"},
        {"trailing white space kept", "# NOTE: A,\n#  b.  \n", {{2, 1}}, "# NOTE: A,\n#       b.  \n"},
        {"no final line feed", "# NOTE: A,\n#  b.", {{2, 1}}, "# NOTE: A,\n#       b."},
        {"carriage-return line feeds", "# NOTE: A,\r\n#  b.\r\n", {{2, 1}}, "# NOTE: A,\r\n#       b.\r\n"},
        {"lone carriage returns", "x = 1\r# NOTE: A,\r#  b.  \r#   c.", {{3, 1}, {4, 1}},
         "x = 1\r# NOTE: A,\r#       b.  \r#       c."},
        {"header without prefix", "# gateway returns cents,\n#   more.\n", {}, ""},
        {"header with a lowercase start", "# NOTE: lowercase start,\n#   more.\n", {}, ""},
        {"exempt headers", "# noqa\n#   more\n\n# ======\n#   more\n", {}, ""},
        {"one-line comment", "# NOTE: One line.\n", {}, ""},
        {"each block has its own target", "# NOTE: A,\n#       b.\nx = 1\n# TODO: C,\n#       d.\n#   e.\n",
         {{6, 1}}, "# NOTE: A,\n#       b.\nx = 1\n# TODO: C,\n#       d.\n#       e.\n"},
    };
    return table;
}

TEST(Kelf05, Check) {
    for (const Case& c : cases()) EXPECT_EQ(check(c.source), c.expected) << c.name;
}

TEST(Kelf05, Fix) {
    for (const Case& c : cases()) {
        // An empty `fixed` stands for the source itself, so aligned cases also prove that the fix
        // leaves good text alone.
        const std::string& expected = c.fixed.empty() ? c.source : c.fixed;
        const std::string fixed = fix_comment_alignment(c.source);
        EXPECT_EQ(fixed, expected) << c.name;
        // One pass leaves nothing to realign, except a continuation whose
        // marks stand right of the target.
        if (c.name.starts_with("marks right")) continue;
        EXPECT_EQ(check(fixed), std::vector<Found>{}) << c.name;
    }
}

TEST(Kelf05, FixLeavesUnparsableTextAlone) {
    // The second line is misaligned and would be moved if the text parsed; the unfinished `def` is
    // what keeps the fix away.
    const std::string broken = "# NOTE: A,\n#  b.\ndef (\n";
    EXPECT_EQ(fix_comment_alignment(broken), broken);
    EXPECT_EQ(fix_comment_alignment(""), "");
}

} // namespace
} // namespace kel::rules
