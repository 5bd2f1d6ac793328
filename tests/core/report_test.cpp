/*
 * Pins down, byte for byte, the text produced for a list of violations, for the summary table and
 * for the rule pages. The report tests hand build_report a hand-made list, a map from path to file
 * text and the rule table, then compare the whole report or just the stretch between one location
 * line and the closing count. The table test first collects the codes with distinct_codes and
 * passes them on to write_summary_table. The docs tests run write_docs both into two strings and
 * through a callback. Tests share constants only, so they can run in any order.
 */
#include "core/report.h"

#include <gtest/gtest.h>

#include "core/docs.h"
#include "core/finding_support.h"

namespace kel {
namespace {

// The third string of an entry is shown on the "Fix:" line, where the report adds the full stop,
// and the fourth fills the table's Rule column. The first page ends in blank lines and spaces on
// purpose: the docs tests expect that tail to be trimmed and replaced by one blank line.
const RuleInfo kRules[] = {
    {"KELD04", "# KELD04 - No tuple returns\n\nBody.\n\n  \n", "Return a named type",
     "A function returns a tuple.", "Tuples hide meaning."},
    {"KELF01", "# KELF01 - Blank line\n", "Add a blank line", "A block is not followed by a blank line.",
     "Blank lines separate."},
    {"KELS01", "# KELS01 - Module line limit\n", "Split the module into smaller focused modules",
     "A non-test module exceeds the configured line limit.", "Length is a proxy."},
};

using testing_support::finding;

// Starts with a line feed because a blank line separates the count line from this text. It is a
// view, so the tests wrap it in std::string before joining it with +.
constexpr std::string_view kClosing =
    "\n"
    "Fix the underlying issue where you can - a violation is a symptom, and suppressing it leaves the cause in "
    "place. When a\n"
    "violation is genuinely intended, silence that one line with a trailing `# nokel: KEL0XX` comment.\n";

// Smallest full report: one finding with a detail, which follows the location in backquotes. The
// count line has no singular form, so a single finding still gives "Found 1 violations".
TEST(ReportTest, WorkedExample) {
    const Violations violations = {
        finding("a.py", "KELS01", "Module exceeds the line limit", 3, 1, "3 lines, limit 2")};
    const SourceMap sources = {{"a.py", "import os\nimport sys\nvalue = 1\n"}};
    const std::string expected = std::string(
                                     "Run `kel docs KELS01` for full rule reasoning, or fetch each individually.\n"
                                     "\n"
                                     "  Code    Count  Rule\n"
                                     "  KELS01      1  A non-test module exceeds the configured line limit.\n"
                                     "  Total       1\n"
                                     "\n"
                                     "KELS01 - Module exceeds the line limit\n"
                                     "  Fix: Split the module into smaller focused modules.\n"
                                     "  a.py:3:1: `3 lines, limit 2`\n"
                                     "    value = 1\n"
                                     "    ^\n"
                                     "\n"
                                     "Found 1 violations\n") +
                                 std::string(kClosing);
    EXPECT_EQ(build_report(violations, sources, kRules), expected);
}

// Groups come out by code and then by message in byte order, so "Alph" precedes "Alpha", its own
// extension. Inside a group the input order stays: b.py:2:5 is listed before a.py:1:1. KELX99 has
// no entry in kRules, so its table row ends after the count's two spaces and its group has no
// "Fix:" line.
TEST(ReportTest, GroupsByCodeThenMessageKeepingCollectionOrder) {
    const Violations violations = {
        finding("b.py", "KELF01", "Zeta", 9, 1),
        finding("b.py", "KELD04", "Tuple", 2, 5),
        finding("a.py", "KELF01", "Alpha", 1, 1),
        finding("a.py", "KELD04", "Tuple", 1, 1),
        finding("c.py", "KELX99", "Unknown rule", 1, 0),
        finding("a.py", "KELF01", "Alph", 4, 1),
    };
    // c.py is left out, and b.py:9:1 and a.py:4:1 lie past the end of their texts, so these
    // findings show a location without an excerpt. For b.py:2:5 the four characters before the
    // column are a tab, "a", "b" and a space, so the padding is one tab and three spaces. Copying
    // the tab keeps the caret aligned at any tab width.
    const SourceMap sources = {{"a.py", "x\n"}, {"b.py", "one\n\tab  cd\n"}};
    const std::string expected = std::string(
                                     "Run `kel docs KELD04,KELF01,KELX99` for full rule reasoning, or fetch each "
                                     "individually.\n"
                                     "\n"
                                     "  Code    Count  Rule\n"
                                     "  KELD04      2  A function returns a tuple.\n"
                                     "  KELF01      3  A block is not followed by a blank line.\n"
                                     "  KELX99      1  \n"
                                     "  Total       6\n"
                                     "\n"
                                     "KELD04 - Tuple\n"
                                     "  Fix: Return a named type.\n"
                                     "  b.py:2:5\n"
                                     "    \tab  cd\n"
                                     "    \t   ^\n"
                                     "  a.py:1:1\n"
                                     "    x\n"
                                     "    ^\n"
                                     "\n"
                                     "KELF01 - Alph\n"
                                     "  Fix: Add a blank line.\n"
                                     "  a.py:4:1\n"
                                     "\n"
                                     "KELF01 - Alpha\n"
                                     "  Fix: Add a blank line.\n"
                                     "  a.py:1:1\n"
                                     "    x\n"
                                     "    ^\n"
                                     "\n"
                                     "KELF01 - Zeta\n"
                                     "  Fix: Add a blank line.\n"
                                     "  b.py:9:1\n"
                                     "\n"
                                     "KELX99 - Unknown rule\n"
                                     "  c.py:1:0\n"
                                     "\n"
                                     "Found 6 violations\n") +
                                 std::string(kClosing);
    EXPECT_EQ(build_report(violations, sources, kRules), expected);
}

TEST(ReportTest, ExcerptPaddingCountsCharactersAndStopsAtTheLineEnd) {
    struct Case {
        const char* text;
        std::size_t line;
        std::size_t column;
        const char* excerpt;  // empty: no excerpt
    };
    // CRLF, a lone CR and a lone LF each end one line: "ab\r\r\ncd" holds "ab", an empty line and
    // "cd". Padding counts characters, so column 4 after two accented letters and a "t" gets three
    // spaces although five bytes precede it. A column past the end puts the caret just after the
    // last character, as column 9 of "cd" does at position 3. An empty line that has its own line
    // ending still gets an excerpt, but the empty rest after the final line ending does not.
    const Case cases[] = {
        {"\t   x = 1\n", 1, 5, "    \t   x = 1\n    \t   ^\n"},
        {"\xC3\xA9t\xC3\xA9 = 1\n", 1, 4, "    \xC3\xA9t\xC3\xA9 = 1\n       ^\n"},
        {"ab\r\ncd\r\n", 1, 3, "    ab\n      ^\n"},
        {"ab\r\ncd\r\n", 2, 9, "    cd\n      ^\n"},
        {"ab\rcd\n", 1, 1, "    ab\n    ^\n"},
        {"ab\rcd\n", 2, 2, "    cd\n     ^\n"},
        {"ab\r\r\ncd", 2, 1, "    \n    ^\n"},
        {"ab\r\r\ncd", 3, 1, "    cd\n    ^\n"},
        // Positions do not count a leading byte-order mark: neither does the
        // excerpt, so that the caret stands under its column.
        {"\xEF\xBB\xBF" "ab = 1\n", 1, 4, "    ab = 1\n       ^\n"},
        {"\xEF\xBB\xBF\r\n" "ab\n", 2, 1, "    ab\n    ^\n"},
        {"a\nb", 2, 1, "    b\n    ^\n"},
        {"a\n\n", 2, 1, "    \n    ^\n"},
        {"a\n", 2, 1, ""},
        {"", 1, 1, ""},
    };
    // With a single finding, all that stands between its location line and the blank line before
    // "Found" is the excerpt. The search for "\nFound " matches the line feed of that blank line,
    // so the excerpt keeps its own final line feed, and a missing excerpt gives an empty string.
    for (const Case& test : cases) {
        const Violations violations = {finding("f.py", "KELD04", "Tuple", test.line, test.column)};
        const SourceMap sources = {{"f.py", test.text}};
        const std::string report = build_report(violations, sources, kRules);
        const std::string location = "  f.py:" + std::to_string(test.line) + ":" + std::to_string(test.column) + "\n";
        const std::size_t start = report.find(location);
        ASSERT_NE(start, std::string::npos);
        const std::size_t end = report.find("\nFound ", start);
        EXPECT_EQ(report.substr(start + location.size(), end - start - location.size()), test.excerpt)
            << "line " << test.line << " column " << test.column;
    }
}

// The excerpt of a line past 200 characters is a window of 200 around the
// column, "…" marking each cut, the caret under the column inside it; a
// line of 200 characters (of any byte length) is quoted whole.
TEST(ReportTest, LongLinesAreQuotedAsAWindowAroundTheColumn) {
    std::string digits;
    for (int i = 0; i < 100; ++i) digits += "0123456789";  // 1,000 characters
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += e_acute;
    // The caret argument is the 1-based position within the shown text, where a leading cut mark
    // counts as one character. It must be at least 1, since caret - 1 is unsigned and would wrap
    // around at 0.
    const auto excerpt = [](std::string_view shown, std::size_t caret) {
        return "    " + std::string(shown) + "\n    " + std::string(caret - 1, ' ') + "^\n";
    };
    const std::string mark = "\xE2\x80\xA6";
    struct Case {
        std::string text;
        std::size_t column;
        std::string expected;
    };
    // Up to column 101 the window starts at the first character. Column 102 is the first to move
    // it: the window begins at index 1, and the caret sits after the mark and 100 characters, at
    // 102. Near the end the window is held back to stay 200 long, so column 1000 starts at index
    // 800 and has its caret at 1 + 200 = 201, while column 1200 is clamped to one place further.
    // In the accents case 199 two-byte characters are skipped, hence the byte offset 2 * 199.
    const Case cases[] = {
        // At the limit, in characters, not bytes.
        {digits.substr(0, 200), 150, excerpt(digits.substr(0, 200), 150)},
        {accents, 200, excerpt(accents, 200)},
        // Near the start: the first 200 characters, cut on the right.
        {digits, 1, excerpt(digits.substr(0, 200) + mark, 1)},
        {digits, 101, excerpt(digits.substr(0, 200) + mark, 101)},
        // In the middle: 100 characters before the column.
        {digits, 102, excerpt(mark + digits.substr(1, 200) + mark, 102)},
        {digits, 500, excerpt(mark + digits.substr(399, 200) + mark, 102)},
        // Near and past the end: the last 200 characters.
        {digits, 1000, excerpt(mark + digits.substr(800), 201)},
        {digits, 1200, excerpt(mark + digits.substr(800), 202)},
        // Characters of several bytes count once, before and inside the window.
        {accents + digits, 300, excerpt(mark + accents.substr(2 * 199) + digits.substr(0, 199) + mark, 102)},
        {"\t" + digits, 500, excerpt(mark + digits.substr(398, 200) + mark, 102)},
    };
    for (const Case& test : cases) {
        const Violations violations = {finding("f.py", "KELD04", "Tuple", 1, test.column)};
        const SourceMap sources = {{"f.py", test.text + "\n"}};
        const std::string report = build_report(violations, sources, kRules);
        const std::string location = "  f.py:1:" + std::to_string(test.column) + "\n";
        const std::size_t start = report.find(location);
        ASSERT_NE(start, std::string::npos);
        const std::size_t end = report.find("\nFound ", start);
        EXPECT_EQ(report.substr(start + location.size(), end - start - location.size()), test.expected)
            << "column " << test.column << " of a line of " << test.text.size() << " bytes";
    }

    // Many findings along one long line, in either order, each in its window.
    Violations along;
    std::string expected;
    // The columns jump backwards as well as forwards, so a position remembered from one finding
    // must not spoil the window of the next. Column 900 starts its window at index 900 - 1 - 100 =
    // 799.
    for (const std::size_t column : {900, 1, 500, 501, 2}) {
        along.push_back(finding("f.py", "KELD04", "Tuple", 1, column));
    }
    const std::string report = build_report(along, {{"f.py", digits + "\n"}}, kRules);
    EXPECT_NE(report.find("  f.py:1:900\n" + excerpt(mark + digits.substr(799, 200) + mark, 102)), std::string::npos);
    EXPECT_NE(report.find("  f.py:1:1\n" + excerpt(digits.substr(0, 200) + mark, 1)), std::string::npos);
    EXPECT_NE(report.find("  f.py:1:501\n" + excerpt(mark + digits.substr(400, 200) + mark, 102)), std::string::npos);
    EXPECT_NE(report.find("  f.py:1:2\n" + excerpt(digits.substr(0, 200) + mark, 2)), std::string::npos);
}

// Neither \xFF nor \xC3 followed by a dot forms a valid sequence, and each becomes its own U+FFFD.
// Only the printed path changes: the excerpt shows that the text is still found under the raw
// bytes used as the map key.
TEST(ReportTest, PathsWithInvalidUtf8AreRepaired) {
    const Violations violations = {finding("bad\xFF\xC3.py", "KELD04", "Tuple", 1, 1)};
    const std::string report = build_report(violations, {{"bad\xFF\xC3.py", "x\n"}}, kRules);
    EXPECT_NE(report.find("  bad\xEF\xBF\xBD\xEF\xBF\xBD.py:1:1\n    x\n    ^\n"), std::string::npos);
}

// The count column is five wide, like its heading, until the total needs more. Here no single row
// exceeds 99999, yet the total of 100000 widens the column to six for the heading and all rows.
// The last code is changed before distinct_codes runs, because that function returns views rather
// than strings of its own.
TEST(SummaryTableTest, CountWidthGrowsPastFiveDigits) {
    Violations violations(100000, finding("a.py", "KELD04", "Tuple", 1, 1));
    violations.back().code = "KELF01";
    std::string out;
    const std::vector<std::string_view> codes = distinct_codes(violations);
    write_summary_table(out, violations, codes, kRules);
    EXPECT_EQ(out,
              "  Code     Count  Rule\n"
              "  KELD04   99999  A function returns a tuple.\n"
              "  KELF01       1  A block is not followed by a blank line.\n"
              "  Total   100000\n");

    std::string small;
    // The largest total that still fits the width of five.
    const Violations nine(99999, finding("a.py", "KELD04", "Tuple", 1, 1));
    write_summary_table(small, nine, distinct_codes(nine), kRules);
    EXPECT_EQ(small,
              "  Code    Count  Rule\n"
              "  KELD04  99999  A function returns a tuple.\n"
              "  Total   99999\n");
}

// No code argument at all selects the listing, unlike an empty string, which prints nothing. The
// closing hint is fixed text: it names KELN01, which kRules does not contain.
TEST(DocsTest, ListsEveryRule) {
    std::string out;
    std::string err;
    EXPECT_EQ(write_docs(std::nullopt, kRules, out, err), 0);
    EXPECT_EQ(out,
              "KELD04  A function returns a tuple.\n        Why: Tuples hide meaning.\n\n"
              "KELF01  A block is not followed by a blank line.\n        Why: Blank lines separate.\n\n"
              "KELS01  A non-test module exceeds the configured line limit.\n        Why: Length is a proxy.\n\n"
              "Run `kel docs KELF01,KELN01` to read the full page for specific rules.\n");
    EXPECT_EQ(err, "");
}

// Codes are split at commas, trimmed of whitespace including the Unicode em space, and upper-cased
// in ASCII only, so "ké" is reported as "Ké". Blank pieces are skipped and repeated codes print
// their page again. One unknown code makes the status 1, but the known pages are still written.
TEST(DocsTest, PrintsRequestedPagesAndReportsUnknownCodes) {
    struct Case {
        const char* codes;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"keld04, ,KELF01", 0,
         "# KELD04 - No tuple returns\n\nBody.\n\n# KELF01 - Blank line\n\n", ""},
        {" \xE2\x80\x83kelf01\t", 0, "# KELF01 - Blank line\n\n", ""},
        {"KELF01,KELF01", 0, "# KELF01 - Blank line\n\n# KELF01 - Blank line\n\n", ""},
        {"KELX99", 1, "", "error: no rule documented for `KELX99`\n"},
        {"kelx99,KELF01,k\xC3\xA9", 1, "# KELF01 - Blank line\n\n",
         "error: no rule documented for `KELX99`\nerror: no rule documented for `K\xC3\xA9`\n"},
        {"", 0, "", ""},
        {",, ,", 0, "", ""},
    };
    for (const Case& test : cases) {
        std::string out;
        std::string err;
        EXPECT_EQ(write_docs(std::string_view(test.codes), kRules, out, err), test.status) << test.codes;
        EXPECT_EQ(out, test.out) << test.codes;
        EXPECT_EQ(err, test.err) << test.codes;
    }
}

TEST(DocsTest, WritesEachCodeInTurn) {
    // Pages and errors leave in the order of the codes, so that a reader of
    // both streams together sees each error beside the code it is about.
    std::vector<std::pair<bool, std::string>> writes;
    // The callback gets a view, which is copied into a string here so that the record does not
    // depend on the view's lifetime. Each page must arrive in one call together with its trailing
    // blank line, or the list of writes would differ.
    const int status = write_docs(std::string_view("KELX99,kelf01,KELY00"), kRules,
                                  [&](std::string_view text, bool is_error) { writes.emplace_back(is_error, text); });
    EXPECT_EQ(status, 1);
    const std::vector<std::pair<bool, std::string>> expected = {
        {true, "error: no rule documented for `KELX99`\n"},
        {false, "# KELF01 - Blank line\n\n"},
        {true, "error: no rule documented for `KELY00`\n"},
    };
    EXPECT_EQ(writes, expected);
}

} // namespace
} // namespace kel
