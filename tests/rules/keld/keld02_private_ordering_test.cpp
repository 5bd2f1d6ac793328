/*
 * Checks that check_ordering reports a private function standing above public definitions of the
 * same body, using tables of small Python sources and their expected findings. Each finding is a
 * line, a column and a detail that names the function and counts the public definitions below it.
 * The tests take in turn the counting, the test for a private name, the bodies that are left
 * unordered, and the order in which findings of nested classes arrive. Because expected findings
 * are listed in the order the rule gives them, a change to how it walks the scopes shows up here.
 */
#include "python/rules/keld02_private_ordering.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD02";
// This text is shared by all findings of the rule; what differs between them, the name and the
// count, is in the detail.
constexpr std::string_view kMessage = "Private function must be placed below all public functions";

// Each private function gets at most one finding, however many public definitions follow it, and
// the count picks the wording: "1 public definition" but "2 public definitions". Classes count as
// public even when their name starts with an underscore, as _Hidden shows, while assignments and
// other private functions are not counted.
TEST(PrivateOrdering, CountsPublicDefinitionsBelowEachPrivateFunction) {
    expect_cases(check_ordering, kCode, kMessage,
              {
                  {"one public below: singular",
                   "def _helper():\n    pass\ndef run():\n    pass\n",
                   {{1, 5, "_helper is above 1 public definition; move it below them"}}},
                  {"three public below: one finding, plural",
                   "def _helper():\n    pass\n"
                   "def a():\n    pass\nclass B:\n    pass\nasync def c():\n    pass\n",
                   {{1, 5, "_helper is above 3 public definitions; move it below them"}}},
                  {"two private in a row",
                   "def _one():\n    pass\ndef _two():\n    pass\ndef run():\n    pass\n",
                   {{1, 5, "_one is above 1 public definition; move it below them"},
                    {3, 5, "_two is above 1 public definition; move it below them"}}},
                  {"worked example",
                   "def first():\n    pass\n"
                   "def _p():\n    pass\n"
                   "class Shape:\n    pass\n"
                   "def _q():\n    pass\n"
                   "def last():\n    pass\n"
                   "VALUE = 1\n",
                   {{3, 5, "_p is above 2 public definitions; move it below them"},
                    {7, 5, "_q is above 1 public definition; move it below them"}}},
                  {"every class counts as public",
                   "def _helper():\n    pass\nclass _Hidden:\n    pass\n",
                   {{1, 5, "_helper is above 1 public definition; move it below them"}}},
                  {"private async def above a def",
                   "async def _fetch():\n    pass\ndef run():\n    pass\n",
                   {{1, 11, "_fetch is above 1 public definition; move it below them"}}},
                  {"decorated private function is reported at its name",
                   "@cache\n@trace(level=2)\ndef _load():\n    pass\ndef run():\n    pass\n",
                   {{3, 5, "_load is above 1 public definition; move it below them"}}},
              });
}

// A name is private when it starts with an underscore, unless it both starts and ends with two.
// That keeps __mangled and _odd_ private and __getattr__ public. The two ends may overlap, so the
// bare names __ and ___ pass as dunders, whereas a lone _ is private.
TEST(PrivateOrdering, AppliesThePrivacyTestToNames) {
    // Each name sits above one public function; dunders are public.
    expect_cases(check_ordering, kCode, kMessage,
              {
                  {"single underscore", "def _():\n    pass\ndef run():\n    pass\n",
                   {{1, 5, "_ is above 1 public definition; move it below them"}}},
                  {"leading double underscore only", "def __mangled():\n    pass\ndef run():\n    pass\n",
                   {{1, 5, "__mangled is above 1 public definition; move it below them"}}},
                  {"single underscore on both ends", "def _odd_():\n    pass\ndef run():\n    pass\n",
                   {{1, 5, "_odd_ is above 1 public definition; move it below them"}}},
                  {"dunder", "def __getattr__(name):\n    pass\ndef run():\n    pass\n", {}},
                  {"bare double and triple underscore",
                   "def __():\n    pass\ndef ___():\n    pass\ndef run():\n    pass\n", {}},
                  {"public name", "def helper():\n    pass\ndef run():\n    pass\n", {}},
              });
}

// Order is judged among the direct statements of a module or class body. A function body has no
// order of its own, and definitions under if or try neither add to the count of a function outside
// the block nor get checked themselves. That reaches down to classes in a module-level block:
// Widget has _draw above show and still gives no finding.
TEST(PrivateOrdering, LeavesWellOrderedAndUnorderedScopesAlone) {
    expect_cases(check_ordering, kCode, kMessage,
              {
                  {"private last", "def run():\n    pass\ndef _helper():\n    pass\n", {}},
                  {"followed only by non-definitions and private functions",
                   "def _a():\n    pass\nimport os\nX = 1\ndef _b():\n    pass\nprint(X)\n", {}},
                  {"function body is not ordered",
                   "def outer():\n"
                   "    def _inner():\n        pass\n"
                   "    def public():\n        pass\n",
                   {}},
                  {"definitions in blocks are not siblings",
                   "def _helper():\n    pass\n"
                   "if DEBUG:\n    def run():\n        pass\n"
                   "try:\n    class Shape:\n        pass\nexcept E:\n    pass\n",
                   {}},
                  {"definitions inside a block are not checked",
                   "if DEBUG:\n"
                   "    def _helper():\n        pass\n"
                   "    def run():\n        pass\n"
                   "    class Widget:\n"
                   "        def _draw(self):\n            pass\n"
                   "        def show(self):\n            pass\n",
                   {}},
                  {"empty class body", "class Empty:\n    ...\n", {}},
              });
}

TEST(PrivateOrdering, ChecksClassBodiesAfterTheirScope) {
    expect_cases(check_ordering, kCode, kMessage,
              {
                  {"private method above __init__",
                   "class Account:\n"
                   "    def _check(self):\n        pass\n"
                   "    def __init__(self):\n        pass\n",
                   {{2, 9, "_check is above 1 public definition; move it below them"}}},
                  {"class in a function is ordered",
                   "def factory():\n"
                   "    class Local:\n"
                   "        def _hidden(self):\n            pass\n"
                   "        def shown(self):\n            pass\n"
                   "    return Local\n",
                   {{3, 13, "_hidden is above 1 public definition; move it below them"}}},
                  {"module findings before those of a class above them",
                   "class A:\n"
                   "    def _m(self):\n        pass\n"
                   "    def n(self):\n        pass\n"
                   "def _top():\n    pass\n"
                   "def run():\n    pass\n"
                   "class B:\n"
                   "    def _x(self):\n        pass\n"
                   "    class C:\n"
                   "        def _y(self):\n            pass\n"
                   "        def z(self):\n            pass\n"
                   "    def w(self):\n        pass\n",
                   {{6, 5, "_top is above 2 public definitions; move it below them"},
                    {2, 9, "_m is above 1 public definition; move it below them"},
                    {11, 9, "_x is above 2 public definitions; move it below them"},
                    {14, 13, "_y is above 1 public definition; move it below them"}}},
              });
}

} // namespace
} // namespace kel::rules
