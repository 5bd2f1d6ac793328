/*
 * Holds check_test_conditionals to reporting if statements and conditional expressions inside test
 * functions. The tables cover which constructs count, which function names make a test, how far a
 * test's scope reaches, and which related control flow stays allowed. Each goes through expect,
 * which fixes the code, the message and a test module path.
 */
#include "python/rules/kelt03_test_conditionals.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELT03";
constexpr std::string_view kMessage = "Test must not contain conditional logic";

void expect(const std::vector<Case>& cases) {
    testing::expect_cases(check_test_conditionals, kCode, kMessage, cases, testing::kTestModulePath);
}

TEST(TestConditionals, IfStatementsAndConditionalExpressionsInTests) {
    // A conditional expression is reported where its value begins, not at the `if`; opening
    // parentheses belong to it, so `x = (a) if b else c` gives column 9. An `elif` adds no
    // finding, but an `if` on its own line within an else body does. The last row fixes the order
    // for a signature: decorators, positional defaults, keyword defaults, parameter annotations,
    // then the return annotation. That is why column 64 comes before 43.
    expect({
        {"three ifs in a loop",
         "def test_process_order():\n"
         "    for order in orders:\n"
         "        if order.paid:\n"
         "            ship(order)\n"
         "        if order.late:\n"
         "            refund(order)\n"
         "        if order.gift:\n"
         "            wrap(order)\n",
         {{3, 9}, {5, 9}, {7, 9}}},
        {"conditional expression in an assertion",
         "def test_status():\n"
         "    assert receipt.status == (\"paid\" if account.balance >= 50 else \"declined\")\n",
         {{2, 31}}},
        {"parenthesised value is part of the expression",
         "def test_status():\n    x = (a) if b else c\n",
         {{2, 9}}},
        {"if/elif/else is one statement",
         "def test_x():\n    if a:\n        pass\n    elif b:\n        pass\n    else:\n        pass\n",
         {{2, 5}}},
        {"if in the else body of an if",
         "def test_x():\n    if a:\n        pass\n    else:\n        if b:\n            pass\n",
         {{2, 5}, {5, 9}}},
        {"ifs inside while, with, try and match bodies",
         "def test_x():\n"
         "    while a:\n        if b: pass\n"
         "    with c:\n        if d: pass\n"
         "    try:\n        if e: pass\n    except E:\n        if f: pass\n"
         "    match g:\n        case 1:\n            if h: pass\n",
         {{3, 9}, {5, 9}, {7, 9}, {9, 9}, {12, 13}}},
        {"a node before the nodes inside it",
         "def test_x():\n    if a if b else c:\n        y = d if (e if f else g) else h\n",
         {{2, 5}, {2, 8}, {3, 13}, {3, 19}}},
        {"conditional element of a comprehension", "def test_x():\n    [1 if x.paid else 0 for x in items]\n",
         {{2, 6}}},
        {"conditional expressions in lambdas and call arguments",
         "def test_x():\n    check(lambda v: v if v else 0, key=a if b else c)\n",
         {{2, 21}, {2, 40}}},
        {"async test method", "class TestRefund:\n    async def test_refund(self):\n        if a: pass\n", {{3, 9}}},
        {"decorators, defaults and annotations of a test",
         "@mark(a if b else c)\n"
         "def test_x(limit=1 if fast else 9, *, n: (int if a else str) = p if q else r) -> (x if y else z):\n"
         "    pass\n",
         {{1, 7}, {2, 18}, {2, 64}, {2, 43}, {2, 83}}},
    });
}

TEST(TestConditionals, TestFunctionsAreKnownByName) {
    expect({
        {"names that begin with test",
         "def test(): x = a if b else c\n"
         "def tests(): x = a if b else c\n"
         "def testing_helper(): x = a if b else c\n",
         {{1, 17}, {2, 18}, {3, 27}}},
        {"names that do not",
         "def Test_refund(): x = a if b else c\n"
         "def check_test_refund(): x = a if b else c\n"
         "def _test_x(): x = a if b else c\n"
         "def tes(): x = a if b else c\n",
         {}},
        {"fixtures and setup methods",
         "@pytest.fixture\ndef account():\n    if a: pass\n"
         "class TestRefund:\n    def setup_method(self):\n        if a: pass\n"
         "    def test_refund(self):\n        if a: pass\n",
         {{8, 9}}},
        {"module level", "x = a if b else c\nif __name__ == \"__main__\":\n    main()\n", {}},
        {"a test defined under a module-level if",
         "if __name__ == \"__main__\":\n    def test_x():\n        if a: pass\n",
         {{3, 9}}},
    });
}

TEST(TestConditionals, TestScopeCoversNestedHelpersOnly) {
    expect({
        {"helper inside a test",
         "def test_x():\n    def helper(v):\n        if v: return 1\n    helper(1)\n",
         {{3, 9}}},
        {"class inside a test", "def test_x():\n    class Fake:\n        def get(self):\n            if a: pass\n",
         {{4, 13}}},
        {"scope ends with the test", "def test_x():\n    pass\nif a: pass\ny = a if b else c\n", {}},
        {"scope ends with a nested test",
         "def helper():\n    def test_inner():\n        if a: pass\n    if b: pass\n",
         {{3, 9}}},
        {"outer test continues after a nested helper",
         "def test_x():\n    def helper():\n        pass\n    if a: pass\n",
         {{4, 5}}},
    });
}

TEST(TestConditionals, OtherControlFlowIsNotConditionalLogic) {
    // The keyword `if` is not enough. A comprehension filter and a case guard both use it, but
    // neither is an if statement or a conditional expression. Compare the first table, where `1 if
    // x.paid else 0` as the element of a comprehension is reported.
    expect({
        {"comprehension filter", "def test_x():\n    [x for x in items if x.paid]\n    {k: v for k, v in d if v}\n", {}},
        {"loops, match, try, boolean operators and asserts",
         "def test_x():\n"
         "    while a and b:\n        break\n"
         "    match c:\n        case 1 if d:\n            pass\n"
         "    try:\n        pass\n    except E:\n        pass\n"
         "    assert a or b\n",
         {}},
    });
}

} // namespace
} // namespace kel::rules
