/*
 * Holds check_raises_match to reporting the `match` keyword of a call spelled `pytest.raises` or
 * `raises`, and to staying silent on lookalikes. One table lists the calls that must be found and
 * the other the near misses; both go through expect with the same code, message and test module
 * path.
 */
#include "python/rules/kelt02_raises_match.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELT02";
constexpr std::string_view kMessage = "pytest.raises must not use match=, assert the full error message";

void expect(const std::vector<Case>& cases) {
    testing::expect_cases(check_raises_match, kCode, kMessage, cases, testing::kTestModulePath);
}

TEST(RaisesMatch, MatchKeywordOfARaisesCall) {
    // The finding points at the keyword, so a call spread over lines is reported where `match`
    // stands, here 3:5. A call yields at most one finding, even with the keyword repeated, but a
    // raises call nested in the value yields its own: columns 18 and then 34.
    expect({
        {"pytest.raises with match", "with pytest.raises(ValueError, match=\"no lines\"):\n    pass\n", {{1, 32}}},
        {"bare raises, imported from pytest",
         "from pytest import raises\nwith raises(KeyError, match=r\"missing\"):\n    pass\n",
         {{2, 23}}},
        {"keyword on a later line",
         "with pytest.raises(\n    ValueError,\n    match=\"no lines\",\n):\n    pass\n",
         {{3, 5}}},
        {"first match only", "pytest.raises(ValueError, match=\"a\", match=\"b\")\n", {{1, 27}}},
        {"unpackings are passed over", "pytest.raises(ValueError, **options, match=\"x\")\n", {{1, 38}}},
        {"outside tests, and as a plain call", "ctx = pytest.raises(ValueError, match=\"x\")\n", {{1, 33}}},
        {"nested raises call after its enclosing one",
         "pytest.raises(E, match=raises(F, match=\"y\"))\n",
         {{1, 18}, {1, 34}}},
        {"in defaults, lambdas and f-strings",
         "def test_x(ctx=raises(E, match=\"x\")):\n"
         "    check = lambda: raises(E, match=\"y\")\n"
         "    log(f\"{pytest.raises(E, match='z')}\")\n",
         {{1, 26}, {2, 31}, {3, 29}}},
    });
}

TEST(RaisesMatch, NotARaisesCallOrNoMatch) {
    // The callee is compared by spelling and aliases are not resolved, so `pt.raises` passes, as
    // do longer paths such as `self.raises`. A `match` key inside a `**` dictionary is data rather
    // than a named keyword and is not looked up.
    expect({
        {"bound exception", "with pytest.raises(ValueError) as exc_info:\n    pass\n", {}},
        {"other calls with match", "re.match(pattern, text)\nsearch(match=\"x\")\n", {}},
        {"aliased module", "import pytest as pt\npt.raises(ValueError, match=\"x\")\n", {}},
        {"longer dotted path", "tools.pytest.raises(ValueError, match=\"x\")\nself.raises(E, match=\"x\")\n", {}},
        {"match only inside an unpacking", "pytest.raises(ValueError, **{\"match\": \"x\"})\n", {}},
        {"warns", "pytest.warns(UserWarning, match=\"x\")\n", {}},
        {"other keywords", "pytest.raises(ValueError, check=is_bad, matches=\"x\")\n", {}},
        {"raises not called", "ctx = pytest.raises\nraises.match(\"x\")\n", {}},
    });
}

} // namespace
} // namespace kel::rules
