/*
 * Pins how the check reports functions that return dict displays with literal string keys. Each
 * finding sits on the return keyword, and its detail spells the sorted keys as a shape. When one
 * function returns several distinct shapes, the detail also carries a hint with their number. The
 * tables cover the spelling of shapes, the counting and the dicts that must pass.
 */
#include "python/rules/keld06_returns_dicts.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD06";
constexpr std::string_view kMessage = "Function returning a record must use a class, not a dict";

// Builds the detail expected when a function has several shapes. The count is of distinct shapes,
// not of returns: union_hint("{a}", 2) starts with "{a} - one of 2 return shapes".
std::string union_hint(std::string_view shape, int count) {
    return std::string(shape) + " - one of " + std::to_string(count) +
           " return shapes; give each shape a class and tie them with a union alias";
}

// Keys are decoded before sorting, so `'\x41'` becomes A and sorts ahead of first, while the raw
// `r'\d'` keeps its backslash. Sorting by bytes puts B before a, and é after b. An escaped tab
// appears in the detail as a real tab. Returns of None or of a tuple are not shapes, so the
// function with a single dict gets no hint.
TEST(DictReturns, NamesTheSortedKeyShape) {
    expect_cases(check_dict_returns, kCode, kMessage,
              {
                  {"two keys", "def name(first, last):\n    return {\"first\": first, \"last\": last}\n",
                   {{2, 5, "{first, last}"}}},
                  {"keys written in the other order", "def name(first, last):\n    return {'last': last, 'first': first}\n",
                   {{2, 5, "{first, last}"}}},
                  {"decoded values: adjacent pieces and escapes",
                   "def f():\n    return {'fir' \"st\": 1, '\\x41': 2, r'\\d': 3, 'a\\tb': 4}\n",
                   {{2, 5, "{A, \\d, a\tb, first}"}}},
                  {"plain byte order; repeated keys stay",
                   "def f():\n    return {'b': 1, 'é': 2, 'B': 3, 'a': 4, 'a': 5}\n",
                   {{2, 5, "{B, a, a, b, é}"}}},
                  // A lone surrogate has no UTF-8 form: the detail shows one
                  // replacement character for each, keys still sorted by
                  // their values.
                  {"lone surrogates",
                   "def f():\n    return {'\\ud800': 1, 'b\\udfff\\U0001F600': 2, '\\udbff\\udc00': 3}\n",
                   {{2, 5, "{b\uFFFD\U0001F600, \uFFFD, \uFFFD\uFFFD}"}}},
                  {"other returns play no part",
                   "def f(ok):\n    if not ok:\n        return None\n    if ok > 1:\n        return ok, ok\n"
                   "    return {'ok': ok}\n",
                   {{6, 5, "{ok}"}}},
                  {"async function and method",
                   "class Api:\n    async def get(self):\n        return {'status': 200}\n",
                   {{3, 9, "{status}"}}},
              });
}

// Two returns with the same keys in another order are one shape and get no hint. With a, b, a
// returned in turn, all three findings say 2, so the first return's text depends on a later one.
TEST(DictReturns, AddsTheUnionHintForSeveralShapes) {
    // Counting by the printed text would fail here: the single key 'a, b' and the keys 'a' and 'b'
    // both print as {a, b}, yet they are two shapes. Repeated keys are kept, so {a} and {a, a}
    // differ too. A nested function's shapes stay out of the outer function's count.
    expect_cases(check_dict_returns, kCode, kMessage,
              {
                  {"same keys in two branches: one shape",
                   "def f(ok):\n    if ok:\n        return {'a': 1, 'b': 2}\n    return {'b': 0, 'a': 0}\n",
                   {{3, 9, "{a, b}"}, {4, 5, "{a, b}"}}},
                  {"two key sets",
                   "def f(ok):\n    if ok:\n        return {'value': 1}\n    return {'error': 'bad', 'code': 2}\n",
                   {{3, 9, union_hint("{value}", 2)}, {4, 5, union_hint("{code, error}", 2)}}},
                  {"three returns, two shapes",
                   "def f(x):\n    if x:\n        return {'a': 1}\n    if x is None:\n        return {'b': 1}\n"
                   "    return {'a': 2}\n",
                   {{3, 9, union_hint("{a}", 2)}, {5, 9, union_hint("{b}", 2)}, {6, 5, union_hint("{a}", 2)}}},
                  {"a repeated key makes another shape",
                   "def f(x):\n    if x:\n        return {'a': 1}\n    return {'a': 1, 'a': 2}\n",
                   {{3, 9, union_hint("{a}", 2)}, {4, 5, union_hint("{a, a}", 2)}}},
                  {"shapes compare as key lists, not as their texts",
                   "def f(x):\n    if x:\n        return {'a, b': 1}\n    return {'a': 1, 'b': 2}\n",
                   {{3, 9, union_hint("{a, b}", 2)}, {4, 5, union_hint("{a, b}", 2)}}},
                  {"each function counts its own shapes; inner first",
                   "def outer():\n"
                   "    def inner():\n        return {'x': 1}\n"
                   "    return {'a': 1, 'b': 2}\n",
                   {{3, 9, "{x}"}, {4, 5, "{a, b}"}}},
              });
}

// One key that is not a plain string literal, or one spread, drops the whole dict, since its key
// list is then not fixed by the source. The dict must also be the returned expression itself, not
// a part of a list, tuple or conditional. Unlike the tuple check, this one needs an enclosing
// function: returns at module or class level pass.
TEST(DictReturns, IgnoresDictsWithoutAFixedShape) {
    expect_cases(check_dict_returns, kCode, kMessage,
              {
                  {"empty dict", "def f():\n    return {}\n", {}},
                  {"non-string key", "def f(a):\n    return {'a': a, 1: a}\n", {}},
                  {"name key", "def f(a):\n    return {'a': a, KEY: a}\n", {}},
                  {"f-string key", "def f(a):\n    return {'a': a, f'{a}': a}\n", {}},
                  {"bytes key", "def f(a):\n    return {b'a': a}\n", {}},
                  {"spread item", "def f(a, rest):\n    return {'a': a, **rest}\n", {}},
                  {"comprehension", "def f(xs):\n    return {x: 1 for x in xs}\n", {}},
                  {"call of dict", "def f(a):\n    return dict(a=a)\n", {}},
                  {"conditional expression", "def f(a):\n    return {'a': a} if a else None\n", {}},
                  {"dict inside a list and a tuple", "def f(a):\n    if a:\n        return [{'a': a}]\n    return {'a': a}, 1\n",
                   {}},
                  {"returns outside functions and lambdas",
                   "return {'a': 1}\nclass C:\n    return {'b': 2}\nf = lambda: {'c': 3}\n", {}},
              });
}

} // namespace
} // namespace kel::rules
