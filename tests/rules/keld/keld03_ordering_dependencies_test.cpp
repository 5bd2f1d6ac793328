/*
 * Checks that check_dependency_ordering reports a definition that stands above a function of the
 * same scope whose body refers to it, so that callers read before their helpers. Rows pair a small
 * Python source with the expected findings, each a position and a detail of the form "name,
 * referenced by referrer". The first tests fix the basic report and its two exceptions, mutual
 * pairs and public classes used by private functions. The later ones fix what counts as a
 * reference, how names are qualified in classes, and what happens when a name is defined more than
 * once.
 */
#include "python/rules/keld03_ordering_dependencies.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD03";
constexpr std::string_view kMessage = "Definition must be placed below the definitions that reference it";

// A definition gets one finding at most, and its detail names the first later function that refers
// to it, even if others follow. Mentioning the name is enough: "return helper" counts just as a
// call does.
TEST(DependencyOrdering, ReportsHelpersAboveTheirCallers) {
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"three helpers above their caller",
                   "def build_charge():\n    pass\n"
                   "def record_charge():\n    pass\n"
                   "def send_receipt():\n    pass\n"
                   "def process_order():\n"
                   "    build_charge()\n    record_charge()\n    send_receipt()\n",
                   {{1, 5, "build_charge, referenced by process_order"},
                    {3, 5, "record_charge, referenced by process_order"},
                    {5, 5, "send_receipt, referenced by process_order"}}},
                  {"caller first",
                   "def process_order():\n"
                   "    build_charge()\n    record_charge()\n    send_receipt()\n"
                   "def build_charge():\n    pass\n"
                   "def record_charge():\n    pass\n"
                   "def send_receipt():\n    pass\n",
                   {}},
                  {"the first later referrer is named",
                   "def helper():\n    pass\n"
                   "def first():\n    return helper\n"
                   "def second():\n    return helper()\n",
                   {{1, 5, "helper, referenced by first"}}},
                  {"a function calling itself",
                   "def walk(node):\n    return walk(node.next)\n"
                   "def run():\n    return walk(None)\n",
                   {{1, 5, "walk, referenced by run"}}},
                  {"async definitions and a class used by a public function",
                   "class Order:\n    pass\n"
                   "async def fetch():\n    pass\n"
                   "async def main():\n    await fetch()\n    return Order()\n",
                   {{1, 7, "Order, referenced by main"}, {3, 11, "fetch, referenced by main"}}},
              });
}

// Two functions that refer to each other could not satisfy the rule in either order, since the
// upper one would be reported whichever it was. The partner is therefore passed over when a
// referrer is looked for, but the search goes on below it.
TEST(DependencyOrdering, NeverReportsAMutualPairOnEachOther) {
    // In the second row a skips its partner b and is reported for c, while b gives nothing because
    // c does not mention it. In the third row c uses both, so a and b are each reported for c.
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"two functions calling each other",
                   "def ping():\n    return pong()\ndef pong():\n    return ping()\n", {}},
                  {"a third referrer still counts",
                   "def a():\n    return b()\n"
                   "def b():\n    return a()\n"
                   "def c():\n    return a()\n",
                   {{1, 5, "a, referenced by c"}}},
                  {"the mutual partner is skipped, a later referrer named",
                   "def a():\n    return b()\n"
                   "def b():\n    return a()\n"
                   "def c():\n    return a() + b()\n",
                   {{1, 5, "a, referenced by c"}, {3, 5, "b, referenced by c"}}},
              });
}

// Without this exemption a public class would have to move below the private functions that use
// it, where KELD02 counts it as a public definition beneath them. It covers public classes alone:
// the public function load and the private class _Row are reported although their users are
// private.
TEST(DependencyOrdering, ExemptsPublicClassesUsedOnlyByPrivateFunctions) {
    // Lifting the exemption does not change who is named. In the second row the public process
    // makes Charge reportable, yet the detail gives _build, the first function that refers to it.
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"public class used only by private functions",
                   "class Charge:\n    pass\n"
                   "def _build():\n    return Charge()\n"
                   "def _store():\n    return Charge\n",
                   {}},
                  {"a later public user lifts the exemption; the first user is named",
                   "class Charge:\n    pass\n"
                   "def _build():\n    return Charge()\n"
                   "def process():\n    return Charge()\n",
                   {{1, 7, "Charge, referenced by _build"}}},
                  {"public function used only by private functions",
                   "def load():\n    pass\ndef _cached():\n    return load()\n",
                   {{1, 5, "load, referenced by _cached"}}},
                  {"private class used by a private function",
                   "class _Row:\n    pass\ndef _parse():\n    return _Row()\n",
                   {{1, 7, "_Row, referenced by _parse"}}},
              });
}

// Base classes, decorators, default values and class-level assignments are evaluated when the
// definition statement runs, so moving the helper below would raise NameError. Such uses must not
// count as references. Annotations in a function's header are left out as well, and so are the
// methods of a later class, which belong to another scope.
TEST(DependencyOrdering, OnlyFunctionBodiesCreateReferences) {
    // The third and fourth rows differ by a single if. A function or class that is a direct
    // statement of the body is skipped along with its contents, but under "if flag:" the body of
    // inner is searched and its use of helper counts for outer. In the last row helper is
    // assigned, deleted and used as a loop target, and none of these reads the name.
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"base, decorator, class-level default, method body of a later class",
                   "def make_base():\n    pass\n"
                   "def register(cls):\n    return cls\n"
                   "def default():\n    pass\n"
                   "def helper():\n    pass\n"
                   "@register\n"
                   "class Widget(make_base()):\n"
                   "    size = default()\n"
                   "    def draw(self):\n        return helper()\n",
                   {}},
                  {"decorator, default value and annotations of a later function",
                   "def trace(fn):\n    return fn\n"
                   "def fallback():\n    pass\n"
                   "class Kind:\n    pass\n"
                   "@trace\n"
                   "def run(x=fallback(), y: Kind = None) -> Kind:\n    pass\n",
                   {}},
                  {"inside a function nested directly in a later body",
                   "def helper():\n    pass\n"
                   "def outer():\n"
                   "    def inner():\n        return helper()\n"
                   "    class Local:\n        value = helper()\n"
                   "    return inner\n",
                   {}},
                  {"inside a function nested in a block of a later body",
                   "def helper():\n    pass\n"
                   "def outer(flag):\n"
                   "    if flag:\n"
                   "        def inner():\n            return helper()\n"
                   "        return inner\n",
                   {{1, 5, "helper, referenced by outer"}}},
                  {"a name that is only assigned or deleted",
                   "def helper():\n    pass\n"
                   "def run():\n    helper = 1\n    del helper\n    for helper in []:\n        pass\n",
                   {}},
              });
}

// References are matched by name without resolving Python scopes. That is why as_parameter is
// reported for run although the name read there is run's own parameter.
TEST(DependencyOrdering, FindsReferencesAnywhereInTheBody) {
    // Each helper in the first row is used in a different construct, so a construct the search
    // stops visiting shows up as one missing finding. The f-string field carries a conversion and
    // a format spec, which must not hide the call inside it. The second row does the same for a
    // class pattern in a case and for the type in an except clause.
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"lambda, f-string, comprehension, annotation, nested decorator, parameter",
                   "def in_lambda():\n    pass\n"
                   "def in_fstring():\n    pass\n"
                   "def in_comprehension():\n    pass\n"
                   "def in_annotation():\n    pass\n"
                   "def in_decorator():\n    pass\n"
                   "def as_parameter():\n    pass\n"
                   "def run(as_parameter):\n"
                   "    f = lambda: in_lambda()\n"
                   "    s = f\"{in_fstring()!r:>10}\"\n"
                   "    xs = [in_comprehension for _ in range(3)]\n"
                   "    y: in_annotation = 1\n"
                   "    while True:\n"
                   "        @in_decorator\n"
                   "        def inner():\n            pass\n"
                   "    return as_parameter\n",
                   {{1, 5, "in_lambda, referenced by run"},
                    {3, 5, "in_fstring, referenced by run"},
                    {5, 5, "in_comprehension, referenced by run"},
                    {7, 5, "in_annotation, referenced by run"},
                    {9, 5, "in_decorator, referenced by run"},
                    {11, 5, "as_parameter, referenced by run"}}},
                  {"match patterns and except clauses",
                   "class Color:\n    pass\n"
                   "class Failure:\n    pass\n"
                   "def run(x):\n"
                   "    match x:\n        case Color():\n            pass\n"
                   "    try:\n        pass\n    except Failure:\n        pass\n",
                   {{1, 7, "Color, referenced by run"}, {3, 7, "Failure, referenced by run"}}},
              });
}

// In a class body the siblings are its methods, and a reference to one is either its bare name or
// an attribute of self or cls. The object is matched by its name, so other.build_header() and
// this.build_header() do not count. Storing to cls.cache does count, unlike assigning to a plain
// name.
TEST(DependencyOrdering, QualifiesNamesInClassBodies) {
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"through self",
                   "class Page:\n"
                   "    def build_header(self):\n        pass\n"
                   "    def render(self):\n        return self.build_header()\n",
                   {{2, 9, "Page.build_header, referenced by Page.render"}}},
                  {"through cls, and an attribute store",
                   "class Page:\n"
                   "    def build_header(cls):\n        pass\n"
                   "    def cache(self):\n        pass\n"
                   "    @classmethod\n"
                   "    def render(cls):\n        cls.cache = 1\n        return cls.build_header()\n",
                   {{2, 9, "Page.build_header, referenced by Page.render"},
                    {4, 9, "Page.cache, referenced by Page.render"}}},
                  {"through another object name",
                   "class Page:\n"
                   "    def build_header(self):\n        pass\n"
                   "    def render(self, other):\n        return other.build_header() + this.build_header()\n",
                   {}},
                  {"a bare method name counts",
                   "class Page:\n"
                   "    def build_header(self):\n        pass\n"
                   "    def render(self):\n        return build_header\n",
                   {{2, 9, "Page.build_header, referenced by Page.render"}}},
                  {"a reference across scopes does not count",
                   "def build_header():\n    pass\n"
                   "class Page:\n"
                   "    def render(self):\n        return build_header()\n",
                   {}},
                  {"class nested in a function",
                   "def factory():\n"
                   "    class Local:\n"
                   "        def helper(self):\n            pass\n"
                   "        def run(self):\n            return self.helper()\n"
                   "    return Local\n",
                   {{3, 13, "factory.Local.helper, referenced by factory.Local.run"}}},
                  {"nested classes, module findings first",
                   "class Outer:\n"
                   "    class Inner:\n"
                   "        def a(self):\n            pass\n"
                   "        def b(self):\n            return self.a()\n"
                   "    def c(self):\n        pass\n"
                   "    def d(self):\n        return self.c()\n"
                   "def helper():\n    pass\n"
                   "def main():\n    return helper()\n",
                   {{11, 5, "helper, referenced by main"},
                    {7, 9, "Outer.c, referenced by Outer.d"},
                    {3, 13, "Outer.Inner.a, referenced by Outer.Inner.b"}}},
                  {"blocks are not scopes",
                   "if DEBUG:\n"
                   "    def helper():\n        pass\n"
                   "    def run():\n        return helper()\n",
                   {}},
              });
}

// Overload stubs repeat one name, and the implementation may call itself, so a later definition of
// a name must not count as a referrer of the first.
TEST(DependencyOrdering, ChecksOnlyTheFirstDefinitionOfAName) {
    expect_cases(check_dependency_ordering, kCode, kMessage,
              {
                  {"overload stubs and implementation",
                   "@overload\ndef parse(x: int) -> int: ...\n"
                   "@overload\ndef parse(x: str) -> str: ...\n"
                   "def parse(x):\n    return parse(x)\n",
                   {}},
                  {"redefinitions are not referrers and are not checked",
                   "def load():\n    pass\n"
                   "def load():\n    return load()\n"
                   "def run():\n    return load()\n"
                   "def load():\n    pass\n",
                   {{1, 5, "load, referenced by run"}}},
              });
}

} // namespace
} // namespace kel::rules
