/*
 * Pins down check_action_names, which judges a Python function or method name by its leading word
 * and reports it when that word is neither an approved verb nor in the lexicon. with_verbs turns
 * the four-argument rule into the three-argument callable that the shared test helpers run over
 * small sources; check returns the findings for one source, and expect_cases compares a whole
 * table with no project verbs added. The last test runs in a child process, because whether the
 * lexicon is loaded is state shared by the whole process.
 */
#include "python/rules/keln04_action_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "python/rules/util/verbs.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::Found;

constexpr std::string_view kCode = "KELN04";
constexpr std::string_view kMessage = "Function or method name must lead with an action verb";

// The rule with `verbs` added to the approved ones.
auto with_verbs(const std::vector<std::string>& verbs) {
    // The lambda keeps a reference to `verbs`, not a copy, so the vector must outlive the
    // callable. Storing the result of a call made with a temporary vector would leave that
    // reference dangling.
    return [&verbs](std::string_view path, const py::Module& module, std::string_view text) {
        return check_action_names(path, module, text, verbs);
    };
}

// The default `{}` and the braced lists callers pass are temporaries that live until the end of
// the calling expression, which is long enough because the rule has finished by the time this
// returns.
std::vector<Found> check(std::string_view source, const std::vector<std::string>& verbs = {}) {
    return testing::findings(with_verbs(verbs), kCode, kMessage, source);
}

void expect_cases(const std::vector<Case>& cases) {
    // A named vector, because the callable refers to it for as long as the table runs.
    const std::vector<std::string> none;
    testing::expect_cases(with_verbs(none), kCode, kMessage, cases);
}

TEST(Keln04, JudgesTheLeadingWord) {
    // Columns start at 1 and point at the name, so `def ledger` gives 5 and `async def ledger`
    // gives 11. One leading underscore is passed over: `_load_config` is judged by `load`, while
    // `__private_thing` still has an empty first piece and is reported. Names that both begin and
    // end with an underscore, such as `_missing_`, are left alone, and so is a lambda assigned to
    // a name.
    expect_cases({
        // total and order are in the lexicon; lookup only in the approved list.
        {"def ledger():\n    pass\ndef totals():\n    pass\ndef gateway():\n    pass\ndef total():\n    pass\n"
         "def order():\n    pass\ndef lookup_user():\n    pass\n",
         {{1, 5, "ledger"}, {3, 5, "totals"}, {5, 5, "gateway"}}},
        {"def _load_config():\n    pass\ndef __private_thing():\n    pass\n", {{3, 5, "__private_thing"}}},
        {"def async_update_order():\n    pass\nasync def async_ledger():\n    pass\nasync def fetch():\n    pass\n",
         {{3, 11, "async_ledger"}}},
        // The lead passes to the piece right after `async`, even an empty one.
        {"def async_():\n    pass\ndef async__get():\n    pass\ndef get__async():\n    pass\n",
         {{1, 5, "async_"}, {3, 5, "async__get"}}},
        // The comparison is case-sensitive and splits only at underscores.
        {"def getUser():\n    pass\ndef Get_user():\n    pass\n", {{1, 5, "getUser"}, {3, 5, "Get_user"}}},
        {"def __init__(self):\n    pass\ndef _missing_(cls):\n    pass\ndef _():\n    pass\ndef __():\n    pass\n", {}},
        {"@decorator\nasync def ledger():\n    pass\nledger = lambda: 1\n", {{2, 11, "ledger"}}},
    });
}

TEST(Keln04, ExemptsValueProvidingDecorators) {
    expect_cases({
        {"class Account:\n    @property\n    def ledger(self):\n        pass\n    @functools.cached_property\n"
         "    def totals(self):\n        pass\n    @balance.setter\n    def balance(self, value):\n        pass\n"
         "    @balance.deleter\n    def balance(self):\n        pass\n    @staticmethod\n    def gateway():\n"
         "        pass\n",
         {{15, 9, "gateway"}}},
        {"@contextlib.contextmanager\ndef session():\n    yield\n@asynccontextmanager\nasync def connection():\n"
         "    yield\n@pytest.fixture(scope=\"module\")\ndef client():\n    pass\n@register[0]\ndef widget():\n"
         "    pass\n@a.b()()\ndef gadget():\n    pass\n",
         {{11, 5, "widget"}, {14, 5, "gadget"}}},
    });
}

TEST(Keln04, EverythingInsideAFixtureIsExempt) {
    expect_cases({
        {"@pytest.fixture\ndef factory():\n    def widget():\n        pass\n    class Thing:\n"
         "        def payload(self):\n            pass\n    return widget\ndef ledger():\n    pass\n",
         {{9, 5, "ledger"}}},
        // Other exemptions cover only the decorated definition itself.
        {"@property\ndef summary(self):\n    def ledger():\n        pass\n", {{3, 9, "ledger"}}},
    });
}

TEST(Keln04, ChecksNestedDefinitionsAfterTheirParents) {
    // The class name Ledger is not judged, only the method within it. The last case needs the walk
    // to enter if, else and except bodies: definitions there count like those at module level.
    expect_cases({
        {"def build():\n    class Ledger:\n        def ledger_entries(self):\n            pass\n",
         {{3, 13, "ledger_entries"}}},
        {"def ledger():\n    def summary():\n        pass\n", {{1, 5, "ledger"}, {2, 9, "summary"}}},
        {"if flag:\n    def ledger():\n        pass\nelse:\n    try:\n        pass\n    except E:\n"
         "        def summary():\n            pass\n",
         {{2, 9, "ledger"}, {8, 13, "summary"}}},
    });
}

TEST(Keln04, ProjectVerbsMatchExactly) {
    const std::string_view source = "def yeet_it():\n    pass\n";
    const std::vector<Found> reported = {{1, 5, "yeet_it"}};
    // The baseline: `yeet` is unknown by itself, so the empty results below come from the project
    // verbs and nothing else.
    EXPECT_EQ(check(source, {}), reported);
    EXPECT_EQ(check(source, {"yeet"}), std::vector<Found>{});
    EXPECT_EQ(check(source, {"ship", "yeet"}), std::vector<Found>{});
    // Entries are compared as given with the leading word `yeet`. Case is not folded, the whole
    // name is not tried and blanks are not trimmed, so these three lists leave the finding in
    // place.
    EXPECT_EQ(check(source, {"Yeet"}), reported);
    EXPECT_EQ(check(source, {"yeet_it"}), reported);
    EXPECT_EQ(check(source, {" yeet"}), reported);
}

TEST(Keln04, FindingCarriesCodeAndMessage) {
    const std::vector<std::string> none;
    Violations found = testing::run(with_verbs(none), "def ledger():\n    pass\n");
    // ASSERT rather than EXPECT, because it leaves the test on failure; indexing an empty result
    // below would be undefined behaviour.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, "KELN04");
    EXPECT_EQ(found[0].message, "Function or method name must lead with an action verb");
}

// Runs in a fresh process, so that no earlier test has loaded the lexicon.
TEST(Keln04DeathTest, LoadsTheLexiconOnlyWhenTheApprovedListMisses) {
    // In the threadsafe style the child starts the test binary anew and runs just this test. The
    // fast style forks the current process and would inherit a lexicon that an earlier test had
    // loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order of the runs matters, since each flag records the state left by the runs before it.
    // A flag is 1 when its expectation holds: unloaded at the start, after a source without
    // functions and after the approved `get`, then loaded once `total` misses the approved list.
    // The child reports on stderr because that is the stream a death test matches against its
    // pattern.
    EXPECT_EXIT(
        {
            auto run = [](std::string_view source) {
                py::ParseResult parsed = py::parse_module(source);
                return check_action_names("m.py", parsed.module, source, {}).size();
            };
            bool fresh = !VERB_LEXICON.loaded();
            std::size_t none = run("x = 1\nclass C:\n    y = 2\n");
            bool after_no_functions = !VERB_LEXICON.loaded();
            std::size_t approved = run("def get_user():\n    pass\n");
            bool after_approved = !VERB_LEXICON.loaded();
            std::size_t lexicon = run("def total():\n    pass\n");
            bool after_lexicon = VERB_LEXICON.loaded();
            std::fprintf(stderr, "state=%d%d%d%d findings=%zu%zu%zu\n", fresh, after_no_functions, after_approved,
                         after_lexicon, none, approved, lexicon);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "state=1111 findings=000");
}

} // namespace
} // namespace kel::rules
