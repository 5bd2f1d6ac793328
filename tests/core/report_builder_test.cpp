#include "core/report.h"

#include <gtest/gtest.h>

#include "core/finding_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel {
namespace {

const RuleInfo kRules[] = {
    {"KELD04", "# KELD04\n", "Return a named type", "A function returns a tuple.", "Tuples hide meaning."},
    {"KELF01", "# KELF01\n", "Add a blank line", "A block is not followed by a blank line.", "Blank lines separate."},
};

using testing_support::finding;

// The excerpt lines of a report (those that start with four spaces).
std::vector<std::string> excerpt_lines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < report.size()) {
        const std::size_t end = report.find('\n', pos);
        const std::string line = report.substr(pos, end - pos);
        if (line.starts_with("    ")) lines.push_back(line.substr(4));
        pos = end + 1;
    }
    return lines;
}

TEST(ReportBuilderTest, BuildsTheReportFromFindingsAddedFileByFile) {
    // Two files, findings interleaved between groups, lines in any order,
    // CRLF and lone-CR lines, column 0, a line past the end, the empty line
    // after a final line feed, a column past the line's end, tabs and
    // non-ASCII text before the column.
    const std::string a = "one\r\ntwo\rthree\n\tx = '\xC3\xA9'\n";
    const std::string b = "alpha\nbeta";
    ReportBuilder builder;
    builder.add_file("a.py", a,
                     {finding("a.py", "KELF01", "Blank", 3, 9), finding("a.py", "KELD04", "Tuple", 1, 2, "d"),
                      finding("a.py", "KELF01", "Blank", 2, 1), finding("a.py", "KELF01", "Blank", 4, 1),
                      finding("a.py", "KELF01", "Blank", 3, 0)});
    builder.add_file("b.py", b,
                     {finding("b.py", "KELD04", "Tuple", 2, 3), finding("b.py", "KELF01", "Alpha", 9, 1),
                      finding("b.py", "KELD04", "Tuple", 1, 99, "x y")});
    ASSERT_EQ(builder.size(), 8u);
    EXPECT_EQ(builder.build(kRules),
              "Run `kel docs KELD04,KELF01` for full rule reasoning, or fetch each individually.\n"
              "\n"
              "  Code    Count  Rule\n"
              "  KELD04      3  A function returns a tuple.\n"
              "  KELF01      5  A block is not followed by a blank line.\n"
              "  Total       8\n"
              "\n"
              "KELD04 - Tuple\n"
              "  Fix: Return a named type.\n"
              "  a.py:1:2: `d`\n"
              "    one\n"
              "     ^\n"
              "  b.py:2:3\n"
              "    beta\n"
              "      ^\n"
              "  b.py:1:99: `x y`\n"
              "    alpha\n"
              "         ^\n"
              "\n"
              "KELF01 - Alpha\n"
              "  Fix: Add a blank line.\n"
              "  b.py:9:1\n"
              "\n"
              "KELF01 - Blank\n"
              "  Fix: Add a blank line.\n"
              "  a.py:3:9\n"
              "    three\n"
              "         ^\n"
              "  a.py:2:1\n"
              "    two\n"
              "    ^\n"
              "  a.py:4:1\n"
              "    \tx = '\xC3\xA9'\n"
              "    ^\n"
              "  a.py:3:0\n"
              "\n"
              "Found 8 violations\n"
              "\n"
              "Fix the underlying issue where you can - a violation is a symptom, and suppressing it leaves the cause "
              "in place. When a\nviolation is genuinely intended, silence that one line with a trailing "
              "`# nokel: KEL0XX` comment.\n");
}

TEST(ReportBuilderTest, LaterTextOfAPathServesAllItsFindings) {
    ReportBuilder builder;
    builder.add_file("a.py", "old 1\nold 2\n", {finding("a.py", "KELF01", "Blank", 2, 1)});
    builder.add_file("b.py", "b\n", {finding("b.py", "KELF01", "Blank", 1, 1)});
    // Read again: a text that failed to parse adds no finding, but its text
    // is the one shown; a later failed read (no text) changes nothing.
    builder.add_file("a.py", "new 1\nnew 2\n", {});
    EXPECT_EQ(excerpt_lines(builder.build(kRules)), (std::vector<std::string>{"new 2", "^", "b", "^"}));
    builder.add_file("a.py", std::nullopt, {});
    builder.add_file("a.py", "newest\n", {finding("a.py", "KELF01", "Blank", 1, 1)});
    // Line 2 of the newest text is the empty rest after its last line feed:
    // no line, so no excerpt.
    EXPECT_EQ(excerpt_lines(builder.build(kRules)), (std::vector<std::string>{"b", "^", "newest", "^"}));
}

// A path added again without a text (its read failed) shows for its new
// findings the lines its earlier text gave, and no excerpt for the lines
// that text never gave; the paths between keep theirs.
TEST(ReportBuilderTest, PathAddedAgainWithoutTextKeepsTheLinesItsTextGave) {
    ReportBuilder builder;
    builder.add_file("a.py", "x\ny\n", {finding("a.py", "KELF01", "Blank", 2, 1)});
    builder.add_file("b.py", "b1\nb2\n", {finding("b.py", "KELF01", "Blank", 2, 1)});
    builder.add_file("a.py", std::nullopt,
                     {finding("a.py", "KELF01", "Blank", 2, 1), finding("a.py", "KELF01", "Blank", 1, 1)});
    builder.add_file("c.py", "c1\n", {finding("c.py", "KELF01", "Blank", 1, 1)});
    EXPECT_EQ(excerpt_lines(builder.build(kRules)),
              (std::vector<std::string>{"y", "^", "b2", "^", "y", "^", "c1", "^"}));
}

// Lines of every length, so that line feeds fall everywhere within and
// across the blocks the line search reads at once, and a last line without
// a line feed: every line's excerpt is that line.
TEST(ReportBuilderTest, FindsEveryLineOfALongText) {
    std::string text;
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < 70; ++n) {
        lines.push_back(std::string(n, static_cast<char>('a' + n % 26)));
        text += lines.back();
        text += n % 3 == 0 ? "\r\n" : "\n";
    }
    lines.push_back("last");
    text += "last";
    Violations findings;
    std::vector<std::string> expected;
    // Out of order and repeated, as rules report them.
    for (const std::size_t line : {71, 1, 17, 2, 70, 33, 17, 16, 64, 65, 72}) {
        findings.push_back(finding("f.py", "KELF01", "Blank", line, 1));
        if (line <= lines.size()) {
            expected.push_back(lines[line - 1]);
            expected.push_back("^");
        }
    }
    ReportBuilder builder;
    builder.add_file("f.py", text, findings);
    EXPECT_EQ(excerpt_lines(builder.build(kRules)), expected);

    // The same with a finding millions of lines past the end, which no
    // excerpt shows.
    findings.push_back(finding("f.py", "KELF01", "Blank", 5000000, 1));
    ReportBuilder far;
    far.add_file("f.py", text, findings);
    const std::string report = far.build(kRules);
    EXPECT_EQ(excerpt_lines(report), expected);
    EXPECT_NE(report.find("  f.py:5000000:1\n\n"), std::string::npos);
}

// Where each line of `text` begins, split after every "\n".
std::vector<std::uint32_t> line_feed_starts(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return starts;
}

// A file's lines found through an index of its lines, and its findings
// handed in several lists, give the report of one list and a scan: every
// line, the one without a line feed at the end, a CRLF line, the empty
// line after the last line feed, lines past the end, and column 0. An
// index that cannot be one of the text is not used.
TEST(ReportBuilderTest, IndexedLinesAndListsGiveTheScannedReport) {
    const std::string texts[] = {"one\ntwo\r\n\nfour", "a\n\n", "x", "", "\n\n\n", "tail\nend\n"};
    for (const std::string& text : texts) {
        Violations first;
        Violations second;
        for (std::size_t line = 0; line <= 6; ++line) {
            (line % 2 == 0 ? first : second).push_back(finding("f.py", "KELF01", "Blank", line, 1));
            second.push_back(finding("f.py", "KELD04", "Tuple", 6 - line, line, "d"));
        }
        Violations all = first;
        all.insert(all.end(), second.begin(), second.end());
        ReportBuilder scanned;
        scanned.add_file("f.py", text, all);
        const std::string expected = scanned.build(kRules);

        const std::vector<std::uint32_t> starts = line_feed_starts(text);
        const std::vector<Violations> lists = {first, {}, second};
        ReportBuilder indexed;
        indexed.add_file_lists("f.py", text, lists, starts);
        EXPECT_EQ(indexed.size(), all.size());
        EXPECT_EQ(indexed.build(kRules), expected) << text;

        const std::vector<std::uint32_t> foreign = {0, static_cast<std::uint32_t>(text.size() + 5)};
        ReportBuilder refused;
        refused.add_file("f.py", text, all, foreign);
        EXPECT_EQ(refused.build(kRules), expected) << text;
    }
}

// Long runs of lines passed between findings: empty lines (a line feed in
// every byte) and lines of one character, far apart, then the line after
// the last line feed, which is no line.
TEST(ReportBuilderTest, FindsLinesFarApartInDenseText) {
    std::string text(1000, '\n');
    // "x0" to "x9", over and over.
    const auto numbered = [](std::size_t n) { return std::string{'x', static_cast<char>('0' + n % 10)}; };
    for (std::size_t n = 0; n < 1000; ++n) text += numbered(n) + '\n';
    Violations findings;
    std::vector<std::string> expected;
    for (const std::size_t line : {3, 700, 1000, 1001, 1130, 1999, 2000, 2001}) {
        findings.push_back(finding("f.py", "KELF01", "Blank", line, 1));
        if (line <= 2000) {
            expected.push_back(line <= 1000 ? std::string() : numbered(line - 1001));
            expected.push_back("^");
        }
    }
    ReportBuilder builder;
    builder.add_file("f.py", text, findings);
    EXPECT_EQ(excerpt_lines(builder.build(kRules)), expected);
}

// The caret line under a line as the report defines it: a tab under each
// tab before the column, a space under every other character.
std::string caret_line(std::string_view line, std::size_t column) {
    std::string out;
    std::size_t count = 1;
    for (std::size_t pos = 0; pos < line.size() && count < column; ++count) {
        out += line[pos] == '\t' ? '\t' : ' ';
        ++pos;
        while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
    }
    return out + "^";
}

// Tabs and multi-byte characters anywhere in a line, before and past the
// sixteen-byte blocks the padding is written in, and columns up to past
// the line's end.
TEST(ReportBuilderTest, CaretCountsCharactersInLinesOfEveryShape) {
    std::vector<std::string> lines;
    for (const std::string_view wide : {"", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (const std::size_t at : {0, 5, 15, 16, 17, 31, 40}) {
            std::string line;
            for (std::size_t i = 0; i < 45; ++i) {
                if (i == at) line += wide;
                line += i % 7 == 3 ? '\t' : static_cast<char>('a' + i % 26);
            }
            lines.push_back(line);
        }
    }
    lines.push_back("\t\t\t");
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Violations findings;
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        for (const std::size_t column : {1, 2, 16, 17, 18, 33, 44, 46, 60}) {
            findings.push_back(finding("f.py", "KELF01", "Blank", n + 1, column));
            expected.push_back(lines[n]);
            expected.push_back(caret_line(lines[n], column));
        }
    }
    ReportBuilder builder;
    builder.add_file("f.py", text, findings);
    EXPECT_EQ(excerpt_lines(builder.build(kRules)), expected);
}

// A report of several MiB, with a line longer than a whole piece and its
// caret far in: the pieces join to the built report, and every line and
// caret is whole.
TEST(ReportBuilderTest, WrittenPiecesJoinToTheBuiltReport) {
    const std::string huge = std::string(150000, 'x') + "\t" + std::string(150000, 'y');
    std::string text = huge + "\n";
    Violations findings = {finding("big.py", "KELF01", "Blank", 1, 290000),
                           finding("big.py", "KELD04", "Tuple", 1, 3, std::string(300000, 'd'))};
    for (std::size_t n = 2; n < 20000; ++n) {
        text += "    value_" + std::to_string(n) + " = compute(\tvalue)\n";
        findings.push_back(finding("big.py", n % 3 == 0 ? "KELD04" : "KELF01", "Blank", n, n % 40));
    }
    ReportBuilder builder;
    builder.add_file("big.py", text, findings);
    std::vector<std::string> pieces;
    builder.write(kRules, [&](std::string_view piece) { pieces.emplace_back(piece); });
    const std::string report = builder.build(kRules);
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    EXPECT_EQ(joined, report);
    // The long line is quoted as its window around the column.
    EXPECT_NE(report.find("  big.py:1:290000\n    \xE2\x80\xA6" + std::string(200, 'y') + "\xE2\x80\xA6\n    " +
                          std::string(101, ' ') + "^\n"),
              std::string::npos);
    EXPECT_NE(report.find("  big.py:1:3: `" + std::string(300000, 'd') + "`\n"), std::string::npos);
    EXPECT_NE(report.find("\nFound 20000 violations\n"), std::string::npos);
}

// Lines and columns on both sides of each change in their number of
// digits, written in full.
TEST(ReportBuilderTest, WritesLocationsOfEveryWidth) {
    const std::size_t numbers[] = {1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 99999, 100000, 4294967295};
    Violations findings;
    std::string expected;
    for (const std::size_t line : numbers) {
        const std::size_t column = numbers[(line + 5) % std::size(numbers)];
        findings.push_back(finding("f.py", "KELF01", "Blank", line, column));
        expected += "  f.py:" + std::to_string(line) + ":" + std::to_string(column) + "\n";
    }
    ReportBuilder builder;
    builder.add_file("f.py", std::nullopt, findings);
    EXPECT_NE(builder.build(kRules).find(expected), std::string::npos);
}

TEST(ReportBuilderTest, PathNeverReadShowsNoExcerpts) {
    ReportBuilder builder;
    builder.add_file("gone.py", std::nullopt, {finding("gone.py", "KELF01", "Blank", 1, 1)});
    EXPECT_TRUE(excerpt_lines(builder.build(kRules)).empty());
    EXPECT_TRUE(ReportBuilder().empty());
}

} // namespace
} // namespace kel
