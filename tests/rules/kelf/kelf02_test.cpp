/*
 * Pins where KELF02 asks for a blank line above a `return` that follows another statement in the
 * same list. The tests are tables of small Python sources run through run_cases, covering what may
 * stand before the `return`, comments above it and the kinds of statement list it can be in.
 * Several rows mark the border with the block rule, KELF01, so that one missing blank line is not
 * reported twice.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/kelf02_newlines_returns.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Found;

constexpr std::string_view kMsg = "Missing blank line before return";

// This rule has a single message, bound here, so a row's findings need just a line and a column.
void run_cases(const std::vector<testing::Case>& cases) {
    testing::expect_cases(check_blank_before_return, "KELF02", kMsg, cases);
}

TEST(Kelf02, ReturnAfterStatement) {
    // A `return` that opens its list needs nothing above it. After a block the finding is left to
    // KELF01, but a one-line guard or a nested definition is exempt there, so this rule steps in.
    // Unlike KELF01, the column is that of the `return` itself: in `x = 1; return x`, indented by
    // four, it is 12.
    run_cases({
        {"return opening a body", "def f(x):\n    return x\n", {}},
        {"return opening a guard and a block",
         "def f(x):\n    if x: return x\n\n    if not x:\n        return None\n\n    return 1\n", {}},
        {"statement then return", "def f(a, b):\n    total = a + b\n    return total\n", {{3, 5}}},
        {"blank line between", "def f(a, b):\n    total = a + b\n\n    return total\n", {}},
        {"white space only counts as blank", "def f(a, b):\n    total = a + b\n    \t \n    return total\n", {}},
        {"after a one-line guard", "def f(ready):\n    if not ready: return None\n    return value\n", {{3, 5}}},
        {"after a block, left to the block rule",
         "def f(x):\n    if x:\n        x += 1\n    return x\n", {}},
        {"after a one-line block that is no guard", "def f(x):\n    if x: total += 1\n    return total\n", {}},
        {"after a nested definition",
         "def f():\n    def inner():\n        pass\n    return inner\n", {{4, 5}}},
        {"after a multi-line call", "def f():\n    value = call(\n        1,\n    )\n    return value\n",
         {{5, 5}}},
        {"on the definition's line", "def f():\n    x = 1; return x\n", {{2, 12}}},
        {"column counts characters", "def f():\n    \xC3\xA9 = 1; return \xC3\xA9\n", {{2, 12}}},
    });
}

TEST(Kelf02, CommentRunAboveReturn) {
    run_cases({
        {"comment directly above",
         "def f(account):\n    account.flag()\n    # NOTE: Settled.\n    return receipt\n", {{3, 5}}},
        {"blank line above the comment",
         "def f(account):\n    account.flag()\n\n    # NOTE: Settled.\n    return receipt\n", {}},
        {"comment run climbing to the top of the file", "# NOTE: Top.\n# NOTE: More.\nx = 1; return x\n", {}},
        // A string line beginning with `#` is not a comment: the blank line
        // goes below the string.
        {"string line is not a comment", "def f():\n    s = '''\n#x'''\n    return s\n", {{4, 5}}},
        {"string line below a real comment",
         "def f():\n    # NOTE: Real.\n    s = '''\n#x'''\n    # NOTE: Also real.\n    return s\n", {{5, 5}}},
    });
}

TEST(Kelf02, EveryStatementListIsChecked) {
    // Each `return` has one plain statement before it in its own list, so each list must give
    // exactly one finding; a list the walk skips shows up as a missing line. The numbers at the
    // right are the source lines used in the expected findings.
    const std::string source =
        "class C:\n"                // 1
        "    x = 1\n"               // 2
        "    def m(self):\n"        // 3
        "        try:\n"            // 4
        "            a()\n"         // 5
        "            return 1\n"    // 6
        "        except E:\n"       // 7
        "            b()\n"         // 8
        "            return 2\n"    // 9
        "        else:\n"           // 10
        "            c()\n"         // 11
        "            return 3\n"    // 12
        "        finally:\n"        // 13
        "            d()\n"         // 14
        "            return 4\n"    // 15
        "\n"                        // 16
        "    def n(self, v):\n"     // 17
        "        match v:\n"        // 18
        "            case 1:\n"     // 19
        "                e()\n"     // 20
        "                return 5\n" // 21
        "        for i in v:\n"     // 22
        "            f()\n"         // 23
        "            return 6\n"    // 24
        "        else:\n"           // 25
        "            g()\n"         // 26
        "            return 7\n"    // 27
        "        if v:\n"           // 28
        "            pass\n"        // 29
        "        elif v:\n"         // 30
        "            h()\n"         // 31
        "            return 8\n"    // 32
        "        else:\n"           // 33
        "            i()\n"         // 34
        "            return 9\n";   // 35
    run_cases({{"nested lists", source,
                {{6, 13}, {9, 13}, {12, 13}, {15, 13}, {21, 17}, {24, 13},
                 {27, 13}, {32, 13}, {35, 13}}}});
}

} // namespace
} // namespace kel::rules
