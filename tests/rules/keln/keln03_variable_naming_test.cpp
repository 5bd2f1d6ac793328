/*
 * Pins which one-character names KELN03 reports, and in what order. Each table pairs Python source
 * with the line, column and name of the expected findings, and expect_cases adds the code and
 * message. The tests cover the places that bind a name, the exempt names and places, the pass
 * given to type-variable declarations, and the walk order. Several expected lists are therefore
 * not sorted by position, and must not be tidied into that order.
 */
#include "python/rules/keln03_variable_naming.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELN03";
constexpr std::string_view kMessage = "Name must not be a single character";

void expect_cases(const std::vector<Case>& cases) { testing::expect_cases(check_naming, kCode, kMessage, cases); }

TEST(Keln03, ReportsEveryKindOfBinding) {
    // Attribute and subscript targets bind no name, so `self.x` and `d[k]` give nothing, and
    // neither does `del`. An augmented assignment is reported again at its own line. In `café = 1;
    // ñ = 2` the second name is at column 11 by characters, though a byte count would give 12.
    expect_cases({
        {"x, y = point\nself.x = 1\nd[k] = v\n[a, *b] = c\ndel q\n",
         {{1, 1, "x"}, {1, 4, "y"}, {4, 2, "a"}, {4, 6, "b"}}},
        {"i = 0\ni += 1\n", {{1, 1, "i"}, {2, 1, "i"}}},
        {"def f(x, *a, **k):\n    pass\nlam = lambda x: x\n",
         {{1, 7, "x"}, {1, 11, "a"}, {1, 16, "k"}, {3, 14, "x"}}},
        {"def g(p, /, q, *r, s, **t):\n    pass\n",
         {{1, 7, "p"}, {1, 13, "q"}, {1, 17, "r"}, {1, 20, "s"}, {1, 25, "t"}}},
        {"try:\n    pass\nexcept ValueError as e:\n    pass\nexcept ValueError as exc:\n    pass\n"
         "except ValueError as x:\n    pass\n",
         {{7, 22, "x"}}},
        {"try:\n    pass\nexcept* ValueError as g:\n    pass\n", {{3, 23, "g"}}},
        {"with open(p) as f, lock as (g, h):\n    pass\n", {{1, 17, "f"}, {1, 29, "g"}, {1, 32, "h"}}},
        {"async def f(a):\n    async for b in c:\n        pass\n    async with d as g:\n        pass\n"
         "    [h async for h in c]\n",
         {{1, 13, "a"}, {2, 15, "b"}, {4, 21, "g"}, {6, 18, "h"}}},
        {"class A:\n    q = 1\n    def m(self, v):\n        pass\n", {{2, 5, "q"}, {3, 17, "v"}}},
        {"print(f\"{(a := 1)} {x!r:{(w := 3)}}\")\n", {{1, 11, "a"}, {1, 27, "w"}}},
        {"type X = int\n", {{1, 6, "X"}}},
        // Columns count characters, not bytes; only one-character names count.
        {"π = 3.14\nab = 1\nδx = 2\n", {{1, 1, "π"}}},
        {"café = 1; ñ = 2\n", {{1, 11, "ñ"}}},
    });
}

TEST(Keln03, LeavesNonBindingsAndExemptNamesAlone) {
    // `_` and `e` are exempt wherever they are bound here. Imports, `global`, match patterns,
    // function and class names and type parameters are not judged, but the name of a `type`
    // statement is.
    expect_cases({
        {"_ = compute()\nfor _ in range(3):\n    pass\ne = 5\ndef f(e, _):\n    pass\n", {}},
        {"import numpy as n\nglobal q\nmatch p:\n    case [a, b]:\n        pass\n"
         "    case {\"k\": c, **r}:\n        pass\n    case Point(x=f) as w:\n        pass\n",
         {}},
        {"class C:\n    pass\ndef f():\n    pass\ndef g[T](): pass\nclass D[T]: pass\ntype X[T] = list[T]\n",
         {{7, 6, "X"}}},
        {"print(x, y[z], o.k)\n", {}},
    });
}

TEST(Keln03, SkipsTargetsOfTypeVariableDeclarations) {
    // The pass needs a plain assignment whose value calls one of the factories, directly or
    // through a module. An annotated `T: TypeAlias = TypeVar("T")` is still reported, as is `X =
    // TypeVar`, which calls nothing. In a chain such as `U = V = TypeVar("U")` all targets are
    // passed over.
    expect_cases({
        {"T = TypeVar(\"T\")\nP = typing.ParamSpec(\"P\")\nUserId = NewType(\"UserId\", int)\n"
         "S = TypeVarTuple(\"S\")\nT: TypeAlias = TypeVar(\"T\")\n",
         {{5, 1, "T"}}},
        // The value is still walked; the factory must be called.
        {"T = TypeVar((n := \"T\"))\nU = V = TypeVar(\"U\")\nW = make(\"W\")\nX = TypeVar\n",
         {{1, 14, "n"}, {3, 1, "W"}, {4, 1, "X"}}},
        // Parameters inside the targets are passed over too, and only there.
        {"x[lambda a: a] = TypeVar(\"T\")\ndef f(b): pass\nT = TypeVar(\"T\")\ny = [c for c in z]\n",
         {{2, 7, "b"}, {4, 12, "c"}, {4, 1, "y"}}},
    });
}

TEST(Keln03, FindingsFollowTheWalkOrder) {
    // An assignment is walked as value, annotation, target, so `x: (a := int) = (b := 1)` gives
    // columns 18, 5 and 1. A `for` gives its iterable before its target, and a comprehension its
    // target before its condition and element. Changing the visiting order in the rule shows up
    // here even when the set of findings stays the same.
    expect_cases({
        // A comprehension inside an assignment's value comes before its target.
        {"for l in order.lines:\n    t = sum(i.amount for i in l.items)\n",
         {{1, 5, "l"}, {2, 26, "i"}, {2, 5, "t"}}},
        // Decorators, parameter names, defaults, annotations, return annotation, body.
        {"@deco(z := 1)\ndef h(a=(b := 1), c: (d := int) = 2) -> (r := None):\n    w = 0\n",
         {{1, 7, "z"}, {2, 7, "a"}, {2, 19, "c"}, {2, 10, "b"}, {2, 23, "d"}, {2, 42, "r"}, {3, 5, "w"}}},
        // A handler's name before its type, before its body.
        {"try:\n    a = 1\nexcept (b := E) as c:\n    d = 2\nelse:\n    f = 3\nfinally:\n    g = 4\n",
         {{2, 5, "a"}, {3, 20, "c"}, {3, 9, "b"}, {4, 5, "d"}, {6, 5, "f"}, {8, 5, "g"}}},
        {"x: (a := int) = (b := 1)\n", {{1, 18, "b"}, {1, 5, "a"}, {1, 1, "x"}}},
        {"for x in (y := data):\n    z = 1\nelse:\n    w = 2\nwhile (v := 1):\n    u = 2\n",
         {{1, 11, "y"}, {1, 5, "x"}, {2, 5, "z"}, {4, 5, "w"}, {5, 8, "v"}, {6, 5, "u"}}},
        {"[y for x in data if (y := x)]\n{k: v for k, v in items}\n",
         {{1, 8, "x"}, {1, 22, "y"}, {2, 11, "k"}, {2, 14, "v"}}},
        {"match p:\n    case [a] if (b := a):\n        c = 1\n", {{2, 18, "b"}, {3, 9, "c"}}},
        {"if (a := 1):\n    b = 1\nelif (c := 2):\n    d = 2\nelse:\n    f = 3\n",
         {{1, 5, "a"}, {2, 5, "b"}, {3, 7, "c"}, {4, 5, "d"}, {6, 5, "f"}}},
    });
}

TEST(Keln03, FindingCarriesCodeMessageAndPath) {
    Violations found = testing::run(check_naming, "x = 1\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, "KELN03");
    EXPECT_EQ(found[0].message, "Name must not be a single character");
    EXPECT_EQ(found[0].path, "pkg/mod.py");
    // The detail carries the offending name, which the fixed message does not mention.
    EXPECT_EQ(found[0].detail, "x");
}

} // namespace
} // namespace kel::rules
