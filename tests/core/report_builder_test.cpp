#include "core/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

const RuleInfo kRules[] = {
    {"KELD04", "# KELD04\n", "Return a named type", "A function returns a tuple.", "Tuples hide meaning."},
    {"KELF01", "# KELF01\n", "Add a blank line", "A block is not followed by a blank line.", "Blank lines separate."},
};

Violation finding(std::string path, std::string_view code, std::string_view message, std::size_t line,
                  std::size_t column, std::optional<std::string> detail = std::nullopt) {
    Violation violation;
    violation.path = std::move(path);
    violation.detail = std::move(detail);
    violation.code = code;
    violation.message = message;
    violation.line = line;
    violation.column = column;
    return violation;
}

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

TEST(ReportBuilderTest, BuildsWhatBuildReportBuildsFromTheSameFindingsAndTexts) {
    // Two files, findings interleaved between groups, lines in any order,
    // CRLF and lone-CR lines, column 0, a line past the end, the empty line
    // after a final line feed, tabs and non-ASCII text before the column.
    const SourceMap sources = {{"a.py", "one\r\ntwo\rthree\n\tx = 'é'\n"}, {"b.py", "alpha\nbeta"}};
    const Violations violations = {
        finding("a.py", "KELF01", "Blank", 3, 9),  finding("a.py", "KELD04", "Tuple", 1, 2, "d"),
        finding("a.py", "KELF01", "Blank", 2, 1),  finding("a.py", "KELF01", "Blank", 4, 1),
        finding("a.py", "KELF01", "Blank", 3, 0),  finding("b.py", "KELD04", "Tuple", 2, 3),
        finding("b.py", "KELF01", "Alpha", 9, 1),  finding("b.py", "KELD04", "Tuple", 1, 99, "x y"),
    };
    ReportBuilder builder;
    builder.add_file("a.py", sources.at("a.py"), Violations(violations.begin(), violations.begin() + 5));
    builder.add_file("b.py", sources.at("b.py"), Violations(violations.begin() + 5, violations.end()));
    ASSERT_EQ(builder.size(), violations.size());
    const std::string report = builder.build(kRules);
    EXPECT_EQ(report, build_report(violations, sources, kRules));
    EXPECT_EQ(excerpt_lines(report), (std::vector<std::string>{"one", " ^", "beta", "  ^", "alpha", "     ^",
                                                                "\tx = 'é'", "\t       ^", "two\rthree", "^"}));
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
}

TEST(ReportBuilderTest, PathNeverReadShowsNoExcerpts) {
    ReportBuilder builder;
    builder.add_file("gone.py", std::nullopt, {finding("gone.py", "KELF01", "Blank", 1, 1)});
    EXPECT_TRUE(excerpt_lines(builder.build(kRules)).empty());
    EXPECT_TRUE(ReportBuilder().empty());
}

} // namespace
} // namespace kel
