/*
 * Runs the tuple-return check over small Python sources and pins where it reports. Each test hands
 * check_tuple_returns, the expected code and message and a table of cases to expect_cases. A row
 * holds a label, a source and the findings expected for it, with an empty list where the source
 * must pass. These findings carry no detail, so position alone tells two of them apart.
 */
#include "python/rules/keld04_returns_tuples.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD04";
constexpr std::string_view kMessage = "Function returning multiple values must use a class, not a tuple";

// The finding sits on the return keyword, not on the tuple, so `return a, b` and `return (a, b)`
// both give 2:5. A comma makes the tuple, so one element is enough, and a tuple nested in another
// adds no second finding. In the é row the keyword is the 14th character but the 15th UTF-8 byte,
// so counting bytes would fail.
TEST(TupleReturns, FlagsTupleDisplaysAtTheReturnKeyword) {
    expect_cases(check_tuple_returns, kCode, kMessage,
              {
                  {"bare pair", "def f(a, b):\n    return a, b\n", {{2, 5, std::nullopt}}},
                  {"parenthesized pair", "def f(a, b):\n    return (a, b)\n", {{2, 5, std::nullopt}}},
                  {"one-element tuple", "def f(x):\n    return x,\n", {{2, 5, std::nullopt}}},
                  {"parenthesized one-element tuple", "def f(x):\n    return (x,)\n", {{2, 5, std::nullopt}}},
                  {"starred element", "def f(items, last):\n    return *items, last\n", {{2, 5, std::nullopt}}},
                  {"nested tuple value", "def f(a, b):\n    return (a, b), a\n", {{2, 5, std::nullopt}}},
                  {"column counts characters",
                   "def f():\n    x = 'é'; return x, 1\n", {{2, 14, std::nullopt}}},
                  {"two returns in source order",
                   "def f(ok, a, b):\n"
                   "    if ok:\n"
                   "        return a, b\n"
                   "    return b, a\n",
                   {{3, 9, std::nullopt}, {4, 5, std::nullopt}}},
              });
}

// The returned expression itself must be a tuple display with at least one element. A tuple deeper
// inside, as a branch of a conditional or the body of a lambda, does not count, nor does one
// reached through a name or a call.
TEST(TupleReturns, IgnoresValuesThatAreNotTupleDisplays) {
    expect_cases(check_tuple_returns, kCode, kMessage,
              {
                  {"empty tuple", "def f():\n    return ()\n", {}},
                  {"bare return", "def f():\n    return\n", {}},
                  {"call of tuple", "def f(x):\n    return tuple(x)\n", {}},
                  {"list display", "def f(a, b):\n    return [a, b]\n", {}},
                  {"name holding a tuple", "def f(a, b):\n    pair = a, b\n    return pair\n", {}},
                  {"conditional expression", "def f(ok, a, b):\n    return (a, b) if ok else None\n", {}},
                  {"yield of a pair", "def f(a, b):\n    yield a, b\n", {}},
                  {"tuple inside a lambda", "def f(a, b):\n    return lambda: (a, b)\n", {}},
                  {"annotated tuple return type", "def f() -> tuple[int, int]:\n    return make()\n", {}},
              });
}

TEST(TupleReturns, ReachesReturnsAtAnyDepth) {
    expect_cases(check_tuple_returns, kCode, kMessage,
              {
                  {"method of a class nested in a function",
                   "def outer():\n"
                   "    class Inner:\n"
                   "        def pair(self):\n"
                   "            return 1, 2\n"
                   "    return Inner\n",
                   {{4, 13, std::nullopt}}},
                  {"dunder method and nested function",
                   "class Point:\n"
                   "    def __reduce__(self):\n"
                   "        def build():\n"
                   "            return self.x, self.y\n"
                   "        return Point, build()\n",
                   {{4, 13, std::nullopt}, {5, 9, std::nullopt}}},
                  {"compound statement bodies",
                   "def f(xs):\n"
                   "    for x in xs:\n"
                   "        while x:\n"
                   "            return x, 1\n"
                   "    else:\n"
                   "        return 2, 2\n"
                   "    try:\n"
                   "        pass\n"
                   "    except ValueError:\n"
                   "        return 3, 3\n"
                   "    finally:\n"
                   "        with open(xs) as fh:\n"
                   "            return fh, 4\n"
                   "    match xs:\n"
                   "        case [x]:\n"
                   "            return x, 5\n",
                   {{4, 13, std::nullopt},
                    {6, 9, std::nullopt},
                    {10, 9, std::nullopt},
                    {13, 13, std::nullopt},
                    {16, 13, std::nullopt}}},
                  {"return outside any function", "return 1, 2\n", {{1, 1, std::nullopt}}},
              });
}

} // namespace
} // namespace kel::rules
