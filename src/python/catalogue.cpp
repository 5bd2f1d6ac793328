/*
 * Joins the fixed rule texts with the documentation pages embedded in the program and serves the
 * result as one read-only table. The first call to rule_catalogue() builds that table, taking each
 * text row in turn and looking up its page under the rule's code; later calls return a view of the
 * same storage. find_rule searches the finished table, so it triggers the build too if it is
 * called first. The default codes and the file extensions are separate constant lists that need no
 * building. The views and pointers handed out refer to static storage, so callers may keep them
 * without copying the rows.
 */
#include "python/catalogue.h"

#include <array>

#include "core/embedded_file.h"

namespace kel::py {

namespace {

// The texts of one catalogue row; the page comes from the embedded docs.
struct RuleText {
    // The key that ties a row to the rest: it has to equal the name of the embedded page and the
    // string passed to find_rule, character for character.
    std::string_view code;
    // The rows below are filled by position and all four fields have the same type, so swapping
    // two fields here, or two strings in a row, still compiles and shows the wrong text to the
    // user.
    std::string_view fix_hint;
    std::string_view summary;
    std::string_view rationale;
};

// Catalogue order: by family letter, then number.
constexpr std::array<RuleText, 21> kRuleTexts{{
    {"KELD01",
     "Add a decorator or extend a base that defines the shape",
     "A class has no base beyond object and no decorator.",
     "A bare class forces a hand-rolled __init__ that invites heavy work on construction and hides the object's shape; a dataclass or base declares the fields and intent upfront."},
    {"KELD02",
     "Move the private function below all public functions",
     "A public function or class is defined below a private function in the same scope.",
     "Reading top to bottom, a scope should open with its public surface and descend into private mechanics, so you learn what it does before how."},
    {"KELD03",
     "Move the definition below the definitions that reference it",
     "A definition is placed above a later sibling in the same scope that references it.",
     "Reading top to bottom, callers should sit above the helpers they lean on, so each scope opens with its entry points and descends into the machinery."},
    {"KELD04",
     "Return a frozen dataclass or NamedTuple",
     "A function returns a tuple of values instead of a named type.",
     "A tuple names each value only by position, so a reordered or same-typed pair is unpacked wrong with nothing to complain until the bad value surfaces later."},
    {"KELD05",
     "Use None for an absent value",
     "An empty string stands in for a missing value where None belongs.",
     "An empty string is a present value, so it sails through every `is None` presence check and gets used as real data; None is the one unambiguous marker of absence."},
    {"KELD06",
     "Return a frozen dataclass, NamedTuple, or Pydantic model; when a function returns several distinct shapes, give each shape its own class and tie them with a union alias",
     "A function returns a fixed-shape dict literal instead of a named type.",
     "A dict has no declared shape, so a misspelled or renamed key fails at runtime far from the function that owns the shape instead of at the call site."},
    {"KELF01",
     "Add a blank line after the indented block or before the continuation clause, or run `kel --fix`",
     "A statement follows an indented block, or a continuation clause follows its block, with no blank line separating them.",
     "A blank line marks where one branch of logic ends, so the block and the code around it do not read as one undifferentiated run."},
    {"KELF02",
     "Add a blank line before the return, or run `kel --fix`",
     "A return directly follows another statement with no blank line separating them.",
     "A blank line before the exit separates the value being returned from the work that produced it, so the result does not blend into the logic above it."},
    {"KELF03",
     "Use textwrap.dedent(...).strip() instead of a backslash opener",
     "A triple-quoted string opens with a backslash line-continuation.",
     "The backslash pins every line to column zero, breaking the surrounding indentation and hiding the line join in a trailing character a stray space silently breaks."},
    {"KELF04",
     "Prefix with NOTE, TODO, or XXX in sentence case ending with a period",
     "A comment is not shaped as a sentence-case NOTE, TODO, or XXX note ending with a period.",
     "The prefix states intent - explain, defer, or warn - and the sentence shape keeps a comment a complete thought rather than a fragment where stale notes hide."},
    {"KELF05",
     "Align the continuation under the comment's first word, or run `kel --fix`",
     "A comment continuation line does not begin at the column of the comment's first word.",
     "A shared left edge makes a wrapped comment read as one paragraph, so the eye tracks it as a single thought instead of stray fragments."},
    {"KELN01",
     "Import the name plainly, without an alias",
     "An import renames its target with an as alias instead of importing it plainly.",
     "An alias is a second name for one thing, so a reader must hold the mapping in their head and a search for the real name misses every call site."},
    {"KELN02",
     "Make the name public",
     "A class, a module-level name, or a class-level constant is marked private with a leading underscore.",
     "A private class contradicts itself the moment a public signature names it, and a private constant only hides a knob a test or caller needs to read."},
    {"KELN03",
     "Give it a descriptive name",
     "A variable, parameter, or caught exception is named with a single character.",
     "A single letter carries no meaning and is impossible to search for, so a reader must reconstruct what it holds from how it is used."},
    {"KELN04",
     "Rename to lead with an approved verb (see `kel docs KELN04`), or add yours to action-verbs",
     "A function or method name does not lead with an action verb.",
     "A function does something, so a verb-led name states the action at the call site; a bare noun reads as an accessor and hides whether it computes, mutates, or fetches."},
    {"KELS01",
     "Split the module into smaller focused modules",
     "A non-test module exceeds the configured line limit.",
     "Length is a reliable proxy for how many responsibilities a file has taken on, and past a few hundred lines it stops fitting in a reader's head and unrelated changes start colliding."},
    {"KELS02",
     "Split the test module into smaller focused test modules",
     "A test module exceeds the configured line limit.",
     "A test file earns a larger budget than source, but past a couple of thousand lines it has usually merged several subjects and become hard to navigate to the case that failed."},
    {"KELT01",
     "Use an in-process fake or a purpose-built double",
     "The mock library is imported or used instead of an in-process fake.",
     "A mock answers every call and attribute, so it silently accepts calls the real collaborator would reject and lets a passing test cover code that fails in production."},
    {"KELT02",
     "Bind the exception and assert the full message",
     "A pytest.raises call narrows the expected exception with a match= keyword.",
     "match= only checks a substring, so a typo or a wrong value elsewhere in the message slips through; asserting the full message catches any drift."},
    {"KELT03",
     "Split the branches into separate tests or parametrize",
     "A test function contains conditional logic that branches its assertions.",
     "A test has no test of its own, so a branch can silently skip its assertion or hide how many cases really run; straight-line tests assert unconditionally."},
    {"KELT04",
     "Assert the return value or a recorded side effect",
     "A test asserts on how a mock was called rather than on what the system did.",
     "Asserting on the calls made couples the test to the code's current shape, so it breaks on a behaviour-preserving refactor and passes for a wrong result reached the expected way."},
}};

// These codes are repeated by hand and nothing here compares them with the table above, so
// renaming a rule means changing both places. The order is this list's own, with the KELF codes
// ahead of KELD04 and KELD05, and callers of default_codes() see it as written.
constexpr std::array<std::string_view, 6> kDefaultCodes{"KELF01", "KELF02", "KELF05", "KELN03", "KELD04", "KELD05"};

// Written without the dot. The array size is explicit, so a further extension needs the count
// raised as well.
constexpr std::array<std::string_view, 1> kExtensions{"py"};

// Scans the pages from the start and returns the content of the first one whose name matches. The
// scan runs once per rule while the table is built, not on later lookups.
std::string_view find_doc_page(std::string_view code) {
    for (const EmbeddedFile& page : embedded_doc_pages()) {
        // The whole name has to match: a page named "KELD01" is found for KELD01, while "keld01"
        // or "KELD01.md" would not be.
        if (page.name == code) return page.content;
    }
    // A rule without a page is not an error here; its row is still built, with an empty doc.
    return {};
}

// Both array sizes come from kRuleTexts, so a new rule needs no change in this function. The count
// written at kRuleTexts does need raising: too small a count fails to compile, while too large a
// count leaves rows with empty texts at the end.
std::array<RuleInfo, kRuleTexts.size()> build_catalogue() {
    std::array<RuleInfo, kRuleTexts.size()> rows{};
    // Row i of the result describes the same rule as row i of the texts, which keeps the catalogue
    // order: index 0 is KELD01, index 6 is KELF01 and index 20 is KELT04.
    for (std::size_t i = 0; i < kRuleTexts.size(); ++i) {
        const RuleText& text = kRuleTexts[i];
        // Designated initialisers must follow the order in which RuleInfo declares its members, so
        // reordering that struct means reordering these lines.
        rows[i] = RuleInfo{
            .code = text.code,
            .doc = find_doc_page(text.code),
            .fix_hint = text.fix_hint,
            .summary = text.summary,
            .rationale = text.rationale,
        };
    }
    return rows;
}

} // namespace

std::span<const RuleInfo> rule_catalogue() {
    // Built on the first call and kept until the program ends. The language makes this
    // initialisation run once even when several threads arrive together, and the rows are const
    // afterwards, so reading them needs no lock.
    static const std::array<RuleInfo, kRuleTexts.size()> rows = build_catalogue();
    return rows;
}

// The span covers the constant array itself, so it stays valid for the whole run.
std::span<const std::string_view> default_codes() { return kDefaultCodes; }

std::span<const std::string_view> source_extensions() { return kExtensions; }

// A linear search over the 21 rows. The pointer it returns refers to the shared table, so the
// caller must not delete it and may compare it with addresses taken from rule_catalogue().
const RuleInfo* find_rule(std::string_view code) {
    // Bound by reference on purpose: with a copy, the address returned below would dangle as soon
    // as the function ends.
    for (const RuleInfo& rule : rule_catalogue()) {
        if (rule.code == code) return &rule;
    }
    // Reached for an unknown code, for one in another letter case and for an empty string, so
    // callers have to test the result before using it.
    return nullptr;
}

} // namespace kel::py
