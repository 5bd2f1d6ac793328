/*
 * Follows a Python source through the check: configuration becomes FileSettings, the text is
 * parsed, rules run, suppression comments filter, and findings come out in a fixed order. The
 * early tests use short inline sources with tiny line limits, so that the size rule gives a
 * predictable finding to observe. The later ones run fixture files and compare the pipeline's
 * output with that of the rules run one by one. The last test checks, for each byte range of some
 * awkward texts, the positions given to findings held as offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "core/config.h"
#include "python/linter.h"
#include "python/syntax/parser.h"

namespace {

using kel::Violations;
using kel::py::check_file;
using kel::py::check_source_extended;
using kel::py::FileSettings;
using kel::py::SyntaxError;

// The outcome is either a syntax error or the findings. An error is recorded as a failure without
// stopping the test, since a fatal assertion cannot be used in a function that returns a value.
// The caller then goes on with an empty list.
Violations must_check(std::string_view path, std::string_view source, const FileSettings& settings) {
    auto outcome = check_source_extended(path, source, settings);
    if (auto* error = std::get_if<SyntaxError>(&outcome)) {
        ADD_FAILURE() << "unexpected syntax error: " << error->text();
        return {};
    }
    return std::get<Violations>(std::move(outcome));
}

// Keeps the order and the duplicates, so a comparison with the result also checks how many
// findings there are.
std::vector<std::string_view> codes_of(const Violations& found) {
    std::vector<std::string_view> codes;
    for (const auto& v : found) codes.push_back(v.code);
    return codes;
}

// Each line ends with a newline, so the count is exactly the number of lines the size rule sees. A
// count of 0 gives an empty text.
std::string lines_of(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "value = " + std::to_string(i) + "\n";
    return text;
}

// The first limit is for ordinary modules, the second for test modules. A limit of 0 does not
// switch the rule off: any source with a line in it is then over the limit, and several tests use
// this to be sure of a finding.
FileSettings limits(std::uint64_t module_limit, std::uint64_t test_limit) {
    FileSettings settings;
    settings.module_line_limit = module_limit;
    settings.test_module_line_limit = test_limit;
    return settings;
}

// The first half pins the values used when nothing is configured, the second that configured ones
// are carried over unchanged. The 0 matters: it must stay 0 and not be taken for an unset limit
// that falls back to 500.
TEST(FileSettings, DefaultsAndConfiguredLimits) {
    kel::Config config;
    FileSettings settings = kel::py::file_settings(config);
    EXPECT_EQ(settings.module_line_limit, 500u);
    EXPECT_EQ(settings.test_module_line_limit, 2000u);
    EXPECT_TRUE(settings.action_verbs.empty());

    config.module_line_limit = 0;
    config.test_module_line_limit = 7;
    config.action_verbs = {"frobnicate"};
    settings = kel::py::file_settings(config);
    EXPECT_EQ(settings.module_line_limit, 0u);
    EXPECT_EQ(settings.test_module_line_limit, 7u);
    EXPECT_EQ(settings.action_verbs, std::vector<std::string>{"frobnicate"});
}

// Even a limit of 0 is not exceeded by a text of no lines.
TEST(CheckSourceExtended, EmptyTextHasNoFindings) {
    EXPECT_TRUE(must_check("a.py", "", limits(0, 0)).empty());
}

TEST(CheckSourceExtended, SyntaxErrorStopsEverything) {
    // The comment would be a comment-shape finding if the file parsed.
    const std::string source = "# bad comment\ndef f(:\n    pass\n";
    auto outcome = check_source_extended("a.py", source, limits(0, 0));
    ASSERT_TRUE(std::holds_alternative<SyntaxError>(outcome));

    // The error is compared with the parser's own first one, so check_file must report
    // errors.front() and keep its wording, including the byte range.
    const auto parsed = kel::py::parse_module(source);
    ASSERT_FALSE(parsed.errors.empty());
    const auto checked = check_file("a.py", source, kel::Config{}, nullptr);
    ASSERT_TRUE(std::holds_alternative<kel::SourceError>(checked));
    const kel::SourceError& error = std::get<kel::SourceError>(checked);
    EXPECT_EQ(error.text(), parsed.errors.front().text());
    EXPECT_NE(error.text().find(" at byte range "), std::string::npos) << error.text();
}

// The limit itself is allowed: with limits of 3 and 5, a module of 3 lines passes and one of 4 is
// reported. A test module is recognised by a test_ prefix, a _test suffix or a tests directory. It
// is measured by its own limit alone, so 4 lines in test_mod.py give neither code.
TEST(CheckSourceExtended, OneSizeRuleByModuleKind) {
    struct Case {
        const char* path;
        int lines;
        std::vector<std::string_view> codes;
    };
    const Case cases[] = {
        {"pkg/mod.py", 4, {"KELS01"}},
        {"pkg/mod.py", 3, {}},
        {"pkg/test_mod.py", 4, {}},      // longer than the module limit only
        {"pkg/test_mod.py", 6, {"KELS02"}},
        {"pkg/tests/helpers.py", 6, {"KELS02"}},
        {"pkg/mod_test.py", 6, {"KELS02"}},
    };
    for (const Case& c : cases) {
        const Violations found = must_check(c.path, lines_of(c.lines), limits(3, 5));
        EXPECT_EQ(codes_of(found), c.codes) << c.path << " " << c.lines;
        for (const auto& v : found) EXPECT_EQ(v.path, c.path);
    }
}

// The size finding shows that the type statement got past the parser and that rules ran on it. A
// syntax error would fail in must_check.
TEST(CheckSourceExtended, NewerSyntaxIsChecked) {
    const Violations found = must_check("a.py", "type Alias = list[int]\n", limits(0, 0));
    EXPECT_EQ(codes_of(found), std::vector<std::string_view>{"KELS01"});
}

TEST(CheckSourceExtended, SuppressionCommentsFilterFindings) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string_view> codes;
    };
    // With a limit of 1 the size finding lands on line 2.
    const Case cases[] = {
        {"code list on the reported line", "first = 1\nsecond = 2  # nokel: KELS01\n", {}},
        {"lower-case code list", "first = 1\nsecond = 2  # nokel: kels01\n", {}},
        {"bare directive", "first = 1\nsecond = 2  # nokel\n", {}},
        {"other code on the line", "first = 1\nsecond = 2  # nokel: KELD04\n", {"KELS01"}},
        {"directive on another line", "first = 1  # nokel\nsecond = 2\n", {"KELS01"}},
        {"whole file", "# kel: noqa\nfirst = 1\nsecond = 2\n", {}},
        {"whole file for one code", "# kel: noqa: KELS01\nfirst = 1\nsecond = 2\n", {}},
        {"directive inside a string is not a comment", "first = 1\nsecond = '# nokel'\n", {"KELS01"}},
        {"line after a lone carriage return", "first = 1\rsecond = 2  # nokel\n", {}},
        {"lines after CRLF", "first = 1\r\nsecond = 2  # nokel\r\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes_of(must_check("a.py", c.source, limits(1, 1))), c.codes) << c.name;
    }
}

// The list is kept by hand. If another rule's findings come after the tree rules, its code belongs
// here, or the ordering test below takes it for a tree rule.
bool is_token_rule(std::string_view code) { return code == "KELF03" || code == "KELF04" || code == "KELF05"; }

TEST(CheckSourceExtended, TokenRuleFindingsComeLast) {
    // A comment that is not a note on line 1 and a size finding on line 1:
    // the size rule runs among the tree rules, so it is listed first.
    const std::string source = "# plain comment\nvalue = 1\n";
    const Violations found = must_check("a.py", source, limits(0, 0));
    // This must be fatal, because front() is called further down and is undefined on an empty
    // vector.
    ASSERT_FALSE(found.empty());
    // Splits the list at the first token finding. If everything from there on is a token finding,
    // no tree finding can follow one.
    const auto first_token = std::find_if(found.begin(), found.end(),
                                          [](const auto& v) { return is_token_rule(v.code); });
    // Without this check, a list with no token finding would pass, since all_of is true for an
    // empty range.
    ASSERT_NE(first_token, found.end()) << "expected a comment-shape finding";
    EXPECT_TRUE(std::all_of(first_token, found.end(), [](const auto& v) { return is_token_rule(v.code); }));
    EXPECT_EQ(found.front().code, "KELS01");
}

} // namespace

// ------------------------------------------------------------ held findings

#include <fstream>
#include <span>
#include <sstream>

#include "python/catalogue.h"
#include "python/rules/context.h"
#include "python/rules/registry.h"

namespace {

// Binary mode keeps the line breaks as they are on disk, which the position checks depend on. A
// file that cannot be opened gives an empty string, not an error, so a caller has to check for
// that.
std::string read_fixture(const std::string& relative) {
    std::ifstream in(std::string(KEL_FIXTURE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The search goes on after the inserted text. When "\n" becomes "\r\n", the new "\n" would
// otherwise be found again and the loop would never end. The searched text must not be empty, as
// it would match at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Compares by index, so order counts as well as content. The size check returns early, which keeps
// want[i] in range, but it leaves only this helper and the calling test goes on. Of the edits only
// the number is compared.
void expect_same(const Violations& got, const Violations& want, std::string_view what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const kel::Violation& a = got[i];
        const kel::Violation& b = want[i];
        EXPECT_TRUE(a.path == b.path && a.code == b.code && a.message == b.message && a.detail == b.detail &&
                    a.line == b.line && a.column == b.column && a.end_line == b.end_line &&
                    a.end_column == b.end_column && a.edits.size() == b.edits.size())
            << what << ": finding " << i << " " << a.code << " " << a.line << ":" << a.column << " vs " << b.code
            << " " << b.line << ":" << b.column;
    }
}

// The pipeline holds the findings of every rule in their compact form until
// the tree is let go; they must come out as each rule gives them alone
// (details, ends on other lines, columns after non-ASCII text, every line
// break and a byte-order mark), and without suppressions nothing is lost.
TEST(CheckSourceLists, HeldFindingsAreEachRulesOwn) {
    // The fixture's name contains quotes and a non-ASCII letter, so it has to be passed on byte
    // for byte.
    const std::string module = read_fixture("every_rule/shop/my \"odd\" módulo.py");
    const std::string tests = read_fixture("every_rule/tests/test_orders.py");
    ASSERT_FALSE(module.empty());
    ASSERT_FALSE(tests.empty());
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"shop/módulo.py", module},
        {"tests/test_orders.py", tests},
        {"shop/crlf.py", replace_all(module, "\n", "\r\n")},
        {"shop/cr.py", replace_all(module, "\n", "\r")},
        {"tests/test_bom.py", "\xEF\xBB\xBF" + tests},
    };
    const FileSettings settings;
    for (const auto& [path, text] : cases) {
        const kel::py::ParseResult parse = kel::py::parse_module(text);
        ASSERT_TRUE(parse.ok()) << path;
        Violations alone;
        // Builds the wanted list without the pipeline: each rule gets a context of its own over
        // the shared parse. The lists are appended in registry order, so the pipeline has to join
        // its findings in that order too.
        for (const kel::rules::RuleDescriptor* rule : kel::rules::all_rules()) {
            kel::rules::RuleContext context(path, text, parse, settings);
            Violations found = rule->check(context);
            alone.insert(alone.end(), found.begin(), found.end());
        }
        auto lists = kel::py::check_source_lists(path, text, settings);
        ASSERT_TRUE(std::holds_alternative<kel::CheckedFile>(lists)) << path;
        const Violations piped = std::get<kel::CheckedFile>(std::move(lists)).join();
        // Guards against a match between two lists that are empty or nearly so.
        EXPECT_GE(piped.size(), 6u) << path;
        expect_same(piped, alone, path);
    }
}

// A rule the flags leave out is not run; the others give what they give
// when every rule runs.
TEST(CheckFile, RunsOnlyTheEnabledRules) {
    const std::string text = read_fixture("every_rule/shop/my \"odd\" módulo.py");
    const std::span<const kel::RuleInfo> catalogue = kel::py::rule_catalogue();
    // No flags are given here, so this run is the reference for the runs with a single rule.
    const auto all = check_file("shop/m.py", text, kel::Config{}, nullptr);
    // The result is const, so a copy of the checked file is made for join() to work on.
    const Violations everything = std::get<kel::CheckedFile>(all).finding_lists.empty()
                                      ? Violations{}
                                      : kel::CheckedFile(std::get<kel::CheckedFile>(all)).join();
    for (std::size_t only = 0; only < catalogue.size(); ++only) {
        // A plain array is used because std::vector<bool> packs its values into bits and cannot be
        // viewed as a span of bool. make_unique sets each flag to false, so just the one set below
        // is on. Flags are matched to rules by their index in the catalogue.
        std::unique_ptr<bool[]> enabled = std::make_unique<bool[]>(catalogue.size());
        enabled[only] = true;
        auto result = check_file("shop/m.py", text, kel::Config{}, nullptr,
                                 std::span<const bool>(enabled.get(), catalogue.size()));
        const Violations found = std::get<kel::CheckedFile>(std::move(result)).join();
        // Filtering the full run keeps its order, so the two lists can be compared by index. A
        // rule with no findings in this fixture must give an empty list.
        Violations want;
        for (const kel::Violation& v : everything) {
            if (v.code == catalogue[only].code) want.push_back(v);
        }
        expect_same(found, want, catalogue[only].code);
    }
}

} // namespace

namespace {

// A finding's end as a range's end is defined: at its start's column plus
// its characters while no line break lies in the range, else where the end
// offset falls.
std::pair<std::size_t, std::size_t> reference_end(std::string_view text, std::uint32_t start, std::uint32_t end) {
    // Works the end out byte by byte, independently of the code under test. An empty range never
    // enters the loop and ends where it starts.
    const kel::py::LineMap lines(text);
    const auto [line, column] = lines.position_of(start, text);
    std::size_t characters = 0;
    for (std::uint32_t at = start; at < end; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Once a break lies inside the range, the start's column says nothing about the end, so
        // the end offset is looked up by itself.
        if (byte == '\n' || byte == '\r') return lines.position_of(end, text);
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. For "é", bytes C3
        // A9, the first adds 1 and the second 0, so the column moves by one character.
        characters += (byte & 0xC0) != 0x80 ? 1 : 0;
    }
    return {line, column + characters};
}

} // namespace

// Every range of texts with each kind of line break, characters of several
// bytes, a byte-order mark and no final break: the held findings get the
// positions of their starts and ends, the details in order.
TEST(PendingFindings, ResolveGivesEveryRangeItsStartAndEnd) {
    // In the third text the byte-order mark is a separate literal, because "ab" directly after
    // \xBF would be read as more hex digits of the escape.
    const std::string_view texts[] = {
        "ab = 'é€'\r\nc\rd\n\nxyz = 1\r\n\r\r\nend",
        "\xEF\xBB\xBFx = 'ü'\ny\r\n",
        "\xEF\xBB\xBF" "ab\r\ncd",
        "\xEF\xBB\xBF\xC3\xA9",
        "é\r",
        "",
    };
    for (const std::string_view text : texts) {
        const kel::py::LineMap lines(text);
        kel::rules::PendingFindings pending;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        const auto size = static_cast<std::uint32_t>(text.size());
        // Both bounds include the size, so empty ranges and the end of the text are covered, and
        // the empty text still gives the range 0..0. A text of n bytes gives (n+1)(n+2)/2 ranges:
        // 10 for "é\r", which has 3 bytes. Offsets inside a character or between "\r" and "\n" are
        // included as well.
        for (std::uint32_t start = 0; start <= size; ++start) {
            // Ends run up to the size and then drop back when the start advances, so the held ends
            // are not in ascending order.
            for (std::uint32_t end = start; end <= size; ++end) {
                ranges.emplace_back(start, end);
                // This string is gone at the end of the iteration, while resolve runs after the
                // loops. The held findings therefore need their own copy of the detail and cannot
                // keep the view.
                const std::string detail = std::to_string(start) + "-" + std::to_string(end);
                // Only ends divisible by 3 get a detail: 1..3 carries "1-3" and 1..4 carries none.
                // A detail attached to the wrong finding would show up as a mismatch below.
                pending.add(kel::py::Range{start, end}, "KELX01", "message",
                            end % 3 == 0 ? std::optional<std::string_view>(detail) : std::nullopt);
            }
        }
        const Violations found = std::move(pending).resolve("p.py", text, lines);
        // Must be fatal, since the loop uses the same index for both vectors.
        ASSERT_EQ(found.size(), ranges.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const auto [start, end] = ranges[i];
            // A new map for each range keeps the wanted position independent of lookups made
            // before it.
            const kel::py::LineMap fresh(text);
            const auto [line, column] = fresh.position_of(start, text);
            const auto [end_line, end_column] = reference_end(text, start, end);
            const kel::Violation& v = found[i];
            EXPECT_TRUE(v.line == line && v.column == column && v.end_line == end_line && v.end_column == end_column)
                << "range " << start << ".." << end << " of text " << ::testing::PrintToString(std::string(text))
                << ": " << v.line << ":" << v.column << "-" << v.end_line << ":" << v.end_column << ", want " << line
                << ":" << column << "-" << end_line << ":" << end_column;
            const std::optional<std::string> detail =
                end % 3 == 0 ? std::optional<std::string>(std::to_string(start) + "-" + std::to_string(end))
                             : std::nullopt;
            EXPECT_EQ(v.detail, detail);
            EXPECT_EQ(v.path, "p.py");
        }
    }
}
