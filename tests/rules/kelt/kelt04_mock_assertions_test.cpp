/*
 * Holds check_mock_assertions to reporting attributes that carry one of seven mock assertion
 * names, wherever they occur in the module. Rows here also give the matched name as the finding's
 * detail. One table shows the forms that must be found, the other the names and spellings that
 * must not.
 */
#include "python/rules/kelt04_mock_assertions.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELT04";
constexpr std::string_view kMessage = "Test must assert observable behavior, not mock calls";

void expect(const std::vector<Case>& cases) {
    testing::expect_cases(check_mock_assertions, kCode, kMessage, cases, testing::kTestModulePath);
}

TEST(MockAssertions, AssertionNamesAreReportedAtTheName) {
    // The position is that of the attribute name after the dot, not of its receiver, so
    // `m.assert_called()` gives column 3. No call is needed: reading, assigning or deleting the
    // attribute is enough. In a chain the outer attribute comes first, hence column 19 before 3.
    // In `café.assert_called()` the name is at column 6; counting UTF-8 bytes would give 7, since
    // the accented letter takes two.
    expect({
        {"three assertions, one per line",
         "mock_ledger.record.assert_called_once_with(order.id, order.total)\n"
         "mock_mailer.send.assert_called_with(order.account, \"receipt\")\n"
         "mock_ledger.reverse.assert_not_called()\n",
         {{1, 20, "assert_called_once_with"}, {2, 18, "assert_called_with"}, {3, 21, "assert_not_called"}}},
        {"the other four names",
         "m.assert_called()\nm.assert_called_once()\nm.assert_any_call(1)\nfake.assert_has_calls([call(1)])\n",
         {{1, 3, "assert_called"},
          {2, 3, "assert_called_once"},
          {3, 3, "assert_any_call"},
          {4, 6, "assert_has_calls"}}},
        {"name on the line after its receiver",
         "(mock_ledger.record\n    .assert_called_once())\n",
         {{2, 6, "assert_called_once"}}},
        {"a reference without a call", "check = mock.assert_not_called\n", {{1, 14, "assert_not_called"}}},
        {"assigned and deleted attributes",
         "mock_ledger.assert_called_once = None\ndel m.assert_any_call\n",
         {{1, 13, "assert_called_once"}, {2, 7, "assert_any_call"}}},
        {"outer attribute before the one inside it",
         "m.assert_called().assert_not_called()\n",
         {{1, 19, "assert_not_called"}, {1, 3, "assert_called"}}},
        {"columns count characters", "café.assert_called()\n", {{1, 6, "assert_called"}}},
        {"anywhere in the module",
         "def helper(check=m.assert_called):\n    return lambda: f\"{m.assert_any_call(1)}\"\n",
         {{1, 20, "assert_called"}, {2, 25, "assert_any_call"}}},
    });
}

TEST(MockAssertions, OtherNamesAreNotReported) {
    // Names must match whole and with case, so a longer name that starts with
    // `assert_called_once_with` passes. Only attributes are looked at: a plain function called
    // `assert_called` and a string handed to getattr are both left alone.
    expect({
        {"mock attributes", "assert gateway.charge.called\nassert mock.call_count == 1\n", {}},
        {"lookalike names",
         "ledger.assert_called_twice()\nm.assert_called_once_with_args()\nm.Assert_called()\nm.called_once_with()\n",
         {}},
        {"bare names and strings", "assert_called(m)\nassert_not_called = 1\ngetattr(m, \"assert_called\")\n", {}},
    });
}

} // namespace
} // namespace kel::rules
