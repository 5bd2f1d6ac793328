/*
 * Pins which empty string literals the check reports in Python sources, and with which detail.
 * Four patterns count: a parameter default, the value of an annotated assignment, the fallback of
 * a get call and an operand of `or`. The tables feed check_empty_string through expect_cases,
 * pairing each source with its positions and details. Positions are those of the literal, not of
 * the statement around it.
 */
#include "python/rules/keld05_empty_string_sentinels.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD05";
constexpr std::string_view kMessage = "Empty string must not stand for an absent value, use None";

// All four patterns share one code and message, so the detail is what shows which pattern matched.
// The rows wrap these in std::string because a string_view does not convert to one implicitly.
constexpr std::string_view kParameter = "parameter default `= \"\"` - default to None";
constexpr std::string_view kAnnotated = "annotated default `: str = \"\"` - annotate `| None` and default to None";
constexpr std::string_view kGet = "`dict.get(key, \"\")` fallback - drop the default so a missing key is None";
constexpr std::string_view kOr = "`or \"\"` fallback - let the value stay None";

TEST(EmptyStringSentinels, FlagsParameterDefaults) {
    expect_cases(check_empty_string, kCode, kMessage,
              {
                  {"positional-only, regular and keyword-only",
                   "def f(a=\"\", /, b='', *args, c=\"\", d=None, **kw):\n    pass\n",
                   {{1, 9, std::string(kParameter)}, {1, 18, std::string(kParameter)},
                    {1, 31, std::string(kParameter)}}},
                  {"async def and lambda", "async def f(x=''):\n    g = lambda y='': y\n",
                   {{1, 15, std::string(kParameter)}, {2, 18, std::string(kParameter)}}},
                  {"prefixed, triple-quoted and adjacent empty literals",
                   "def f(a=r'', b=u\"\", c=\"\"\"\"\"\", d='' \"\"):\n    pass\n",
                   {{1, 9, std::string(kParameter)},
                    {1, 16, std::string(kParameter)},
                    {1, 23, std::string(kParameter)},
                    {1, 33, std::string(kParameter)}}},
                  {"bodies of backslash line continuations only",
                   "def f(a='\\\n', b=\"\"\"\\\n\"\"\", c='\\\r\n'):\n    pass\n",
                   {{1, 9, std::string(kParameter)}, {2, 6, std::string(kParameter)}, {3, 8, std::string(kParameter)}}},
                  {"method in a class", "class C:\n    def m(self, sep=''):\n        pass\n",
                   {{2, 21, std::string(kParameter)}}},
              });
}

// The annotation is what brings an assignment under the rule: `out = ''` passes, since a loop may
// build on it. An annotation that already admits None does not excuse the empty default, as the
// email row shows.
TEST(EmptyStringSentinels, FlagsAnnotatedDefaults) {
    expect_cases(check_empty_string, kCode, kMessage,
              {
                  {"module, class and function level",
                   "name: str = ''\n"
                   "@dataclass\n"
                   "class User:\n"
                   "    email: str | None = \"\"\n"
                   "def f():\n"
                   "    label: Optional[str] = ''\n",
                   {{1, 13, std::string(kAnnotated)},
                    {4, 25, std::string(kAnnotated)},
                    {6, 28, std::string(kAnnotated)}}},
                  {"declaration without a value", "name: str\n", {}},
                  {"plain assignment is an accumulator", "out = ''\nfor x in xs:\n    out += x\n", {}},
              });
}

// For get, only the second positional argument of a method call counts, so an empty key, a keyword
// default and getattr all pass. For `or`, each operand is checked, the first included: `a or '' or
// b or ''` gives columns 14 and 25. An outer expression reports before its operands, so column 31
// precedes column 24 in the nested row.
TEST(EmptyStringSentinels, FlagsGetAndOrFallbacks) {
    expect_cases(check_empty_string, kCode, kMessage,
              {
                  {"get with an empty default", "home = os.environ.get('HOME', '')\n",
                   {{1, 31, std::string(kGet)}}},
                  {"get with the key alone", "home = env.get('HOME')\n", {}},
                  {"default passed as a keyword", "home = env.get('HOME', default='')\n", {}},
                  {"plain function name", "value = getattr(obj, 'name', '')\n", {}},
                  {"empty string as the key", "value = env.get('', 'x')\n", {}},
                  {"get then or", "home = env.get('HOME') or ''\n", {{1, 27, std::string(kOr)}}},
                  {"first operand of or", "value = '' or fallback\n", {{1, 9, std::string(kOr)}}},
                  {"every operand of a chained or", "value = a or '' or b or ''\n",
                   {{1, 14, std::string(kOr)}, {1, 25, std::string(kOr)}}},
                  {"operand of and", "value = flag and ''\n", {}},
                  {"or finding before the get finding inside it", "home = env.get('HOME', '') or ''\n",
                   {{1, 31, std::string(kOr)}, {1, 24, std::string(kGet)}}},
                  {"inside comprehensions, f-string fields and lambdas",
                   "xs = [d.get(k, '') for d in ds]\n"
                   "s = f\"{name or ''}\"\n"
                   "g = lambda v: v or ''\n",
                   {{1, 16, std::string(kGet)}, {2, 16, std::string(kOr)}, {3, 20, std::string(kOr)}}},
              });
}

// Adjacent pieces are judged after joining, so `'' 'x'` is the non-empty x. Bytes and f-strings
// stay out even when empty, and a name is not traced back to the string bound to it.
TEST(EmptyStringSentinels, IgnoresOtherLiterals) {
    expect_cases(check_empty_string, kCode, kMessage,
              {
                  {"non-empty strings",
                   "def f(a=' ', b: str = 'x'):\n    c: str = '0'\n    return d.get(k, '-') or 'n/a'\n", {}},
                  {"quotes, continuations and empty pieces next to text",
                   "def f(a=\"'\", b='\"', c='a\\\n', d='' 'x', e='x' '', f=\"\"\"a\\\n\"\"\"):\n    pass\n", {}},
                  {"bytes and f-strings",
                   "def f(a=b'', b=f''):\n    c: bytes = b''\n    return d.get(k, f'') or b''\n", {}},
                  {"a name bound to an empty string",
                   "EMPTY = ''\ndef f(a=EMPTY):\n    return d.get(k, EMPTY) or EMPTY\n", {}},
              });
}

TEST(EmptyStringSentinels, ReportsInWalkOrder) {
    // Decorators, then the parameter defaults, then the walk of defaults and
    // annotations, then the return annotation, then the body.
    expect_cases(check_empty_string, kCode, kMessage,
              {
                  {"function definition",
                   "@register(d.get('k', ''))\n"
                   "def f(a=x or '', b='', c: str = (y or '')) -> z.get(1, ''):\n"
                   "    v: str = ''\n",
                   {{1, 22, std::string(kGet)},
                    {2, 20, std::string(kParameter)},
                    {2, 14, std::string(kOr)},
                    {2, 39, std::string(kOr)},
                    {2, 56, std::string(kGet)},
                    {3, 14, std::string(kAnnotated)}}},
              });
}

} // namespace
} // namespace kel::rules
