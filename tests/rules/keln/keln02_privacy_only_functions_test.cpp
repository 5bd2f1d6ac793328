/*
 * Pins which names KELN02 reports for a leading underscore, which depends on the scope they are
 * assigned in. At module level any such name counts, in a class body only upper-case constants,
 * and in a function body none, while classes are reported in all three. The tables cover each
 * scope, then nesting, compound statements and bindings the rule passes over.
 */
#include "python/rules/keln02_privacy_only_functions.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELN02";

void expect_cases(const std::vector<Case>& cases) {
    // Classes and other names have different messages, so the tables leave the message out and the
    // last test compares both.
    testing::expect_cases(check_privacy, kCode, testing::kMessagesCheckedApart, cases);
}

TEST(Keln02, ReportsPrivateModuleNamesAndClasses) {
    // `_`, `__` and `__all__` pass, but `_X_` is reported. Tuple and list targets are opened up,
    // each name at its own column, while attributes, subscripts and starred targets are passed
    // over.
    expect_cases({
        {"_DEFAULT_TIMEOUT = 30\n_cache: dict = {}\n_a, _b = 1, 2\n__all__ = []\n_ = setup()\n__ = 0\n_X_ = 1\n",
         {{1, 1, "_DEFAULT_TIMEOUT"}, {2, 1, "_cache"}, {3, 1, "_a"}, {3, 5, "_b"}, {7, 1, "_X_"}}},
        {"class _Session:\n    pass\ndef build():\n    class _Inner:\n        pass\n",
         {{1, 7, "_Session"}, {4, 11, "_Inner"}}},
        {"self._retries = 1\nd['_x'] = 1\n_a, *_rest = x\n[_p, (_q, _r)] = y\n_s = _t = 1\n",
         {{3, 1, "_a"}, {4, 2, "_p"}, {4, 7, "_q"}, {4, 11, "_r"}, {5, 1, "_s"}, {5, 6, "_t"}}},
    });
}

TEST(Keln02, ReportsOnlyUpperCaseConstantsInClassBodies) {
    // A constant needs at least one letter and no lower-case one: `_1` has no letter and
    // `_Retries` is mixed, so neither is reported, while `_Ä1` is.
    expect_cases({
        {"class C:\n    _MAX_RETRIES = 5\n    _TIMEOUT: int = 3\n    _retries: int = 0\n    _counter = 0\n"
         "    _1 = 0\n    _Retries = 1\n    __LIMIT = 2\n    __slots__ = ()\n",
         {{2, 5, "_MAX_RETRIES"}, {3, 5, "_TIMEOUT"}, {8, 5, "__LIMIT"}}},
        // Letters and case are Unicode properties.
        {"class C:\n    _ÄÖ = 1\n    _ä = 2\n    _Ä1 = 3\n", {{2, 5, "_ÄÖ"}, {4, 5, "_Ä1"}}},
        {"class A:\n    class _B:\n        _C = 1\n        _d = 2\n    if flag:\n        _E = 3\n",
         {{2, 11, "_B"}, {3, 9, "_C"}, {6, 9, "_E"}}},
    });
}

TEST(Keln02, FunctionsAndTheirBodiesStayPrivate) {
    expect_cases({
        {"def f():\n    _local = 1\n    class Inner:\n        _LIMIT = 1\n", {{4, 9, "_LIMIT"}}},
        {"def _helper():\n    pass\nclass C:\n    def _fetch(self):\n        pass\n", {}},
        // The scope comes back to the enclosing definition where a nested
        // one ends.
        {"def f():\n    def g():\n        _a = 1\n    _b = 2\n    class C:\n        _C = 1\n        def h(self):\n"
         "            _h = 1\n        _D: int = 2\n    _d = 3\n_E = 4\nclass K:\n    def m(self):\n        _m = 1\n"
         "    _K = 5\n",
         {{6, 9, "_C"}, {9, 9, "_D"}, {11, 1, "_E"}, {15, 5, "_K"}}},
    });
}

TEST(Keln02, CompoundStatementsInheritTheirScope) {
    // These blocks open no scope of their own, so the lower-case `_q` in a module-level loop is
    // reported like any module name.
    expect_cases({
        {"if TYPE_CHECKING:\n    _Alias = int\nfor i in x:\n    _q = 1\ntry:\n    _t = 1\nexcept E:\n    _u = 1\n"
         "with c:\n    _w = 1\nmatch v:\n    case 1:\n        _m = 1\n",
         {{2, 5, "_Alias"}, {4, 5, "_q"}, {6, 5, "_t"}, {8, 5, "_u"}, {10, 5, "_w"}, {13, 9, "_m"}}},
    });
}

TEST(Keln02, IgnoresBindingsThatAreNotAssignments) {
    expect_cases({
        {"_x += 1\nfor _y in z:\n    pass\nwith a as _w:\n    pass\n(_n := 1)\nimport _thread\nimport a as _b\n"
         "global _g\ntype _T = int\n",
         {}},
    });
}

TEST(Keln02, ClassesAndNamesHaveTheirOwnMessages) {
    Violations found = testing::run(check_privacy, "class _S:\n    pass\n_X = 1\n");
    // The messages are read by index, so the count must hold first; the class comes first in the
    // source and in the result.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].code, "KELN02");
    EXPECT_EQ(found[0].message, "Only functions may be private; a class must be public");
    EXPECT_EQ(found[1].code, "KELN02");
    EXPECT_EQ(found[1].message, "Only functions may be private; this name must be public");
}

} // namespace
} // namespace kel::rules
