/*
 * Tests the helpers behind the module size rules: one decides from the path alone whether a file
 * is a test module, one counts lines, and one reports a text that has more lines than its limit.
 * The count decides whether there is a finding, while its position follows line starts, and the
 * two differ when a text holds lone carriage returns. The cases are mostly edge values, since an
 * error of one line would change which files are reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "python/rules/util/modules.h"

namespace {

using kel::rules::check_line_limit;
using kel::rules::count_lines;
using kel::rules::is_test_module;

TEST(IsTestModule, RecognisesTestNamesAndTestsDirectories) {
    struct Case {
        const char* path;
        bool expected;
    };
    // A file name counts by the prefix "test_" or the suffix "_test.py"; a path component counts
    // only if it is exactly "tests". Hence "tests.py" and "pkg/testsuite/a.py" do not match, and
    // neither does "Tests/a.py", as case matters. The last entry holds because the directory
    // decides even when the file name is not UTF-8.
    const Case cases[] = {
        {"test_api.py", true},
        {"api_test.py", true},
        {"pkg/tests/helpers.py", true},
        {"/abs/tests/deep/x.py", true},
        {"tests/x.py", true},
        {"tests", true},
        {"pkg/tests/", true},
        {"test_api.txt", true},  // the prefix counts whatever the extension
        {"test_", true},
        {"_test.py", true},       // eight bytes: the suffix alone is long enough
        {"pkg/test/helpers.py", false},
        {"tests.py", false},
        {"testing.py", false},
        {"test.py", false},
        {"conftest.py", false},
        {"pkg/testsuite/a.py", false},
        {"Tests/a.py", false},
        {"TEST_a.py", false},
        {"api_test.pyc", false},
        {"unit/check_io.py", false},
        {"tests/..", true},       // ".." has no name, but the parent is "tests"
        {"a/..", false},
        {"", false},
        {"test_\xff.py", false},  // a name that is not UTF-8 is no test name
        {"tests/test_\xff.py", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_test_module(c.path), c.expected) << c.path;
}

TEST(CountLines, CountsLineFeedsAndAnUnterminatedLastLine) {
    struct Case {
        std::string text;
        std::uint64_t lines;
    };
    // Only line feeds count, plus one for text left after the last of them: "a\nb" has one line
    // feed and a remainder, so 2, while "a\nb\n" has two and no remainder, also 2.
    const Case cases[] = {
        {"", 0},
        {"\n", 1},
        {"a", 1},
        {"a\nb", 2},
        {"a\nb\n", 2},
        {"a\n\n\nb\n", 4},
        {"a\r\nb\r\n", 2},
        {"a\rb\r", 1},  // a lone carriage return is no line feed
        {"a\rb", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(count_lines(c.text), c.lines) << c.text;
}

std::string lines_of(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "x = " + std::to_string(i) + "\n";
    return text;
}

TEST(CheckLineLimit, ReportsTheFirstLinePastTheLimit) {
    // A text exactly at the limit passes; the 501st line is the first to be reported.
    EXPECT_TRUE(check_line_limit("a.py", lines_of(500), 500, "KELS01", "Module exceeds the line limit").empty());

    const auto found = check_line_limit("a.py", lines_of(501), 500, "KELS01", "Module exceeds the line limit");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, "a.py");
    EXPECT_EQ(found[0].code, "KELS01");
    EXPECT_EQ(found[0].message, "Module exceeds the line limit");
    EXPECT_EQ(found[0].line, 501u);
    EXPECT_EQ(found[0].column, 1u);
    EXPECT_EQ(found[0].detail, "501 lines, limit 500");
}

TEST(CheckLineLimit, PositionAndDetailOnUnusualTexts) {
    struct Case {
        std::string text;
        std::uint64_t limit;
        std::size_t line;
        std::size_t column;
        std::string detail;
    };
    const Case cases[] = {
        {"a\nb\nc", 2, 3, 1, "3 lines, limit 2"},
        {"a\r\nb\r\nc\r\n", 1, 2, 1, "3 lines, limit 1"},
        {"a\n", 0, 1, 1, "1 lines, limit 0"},
        {"\xEF\xBB\xBFx = 1\n", 0, 1, 1, "1 lines, limit 0"},
        // A lone "\r" starts a line for positions but does not count, so
        // the line one past the limit is the one after the "\r".
        {"a\rb\nc\n", 1, 2, 1, "2 lines, limit 1"},
        {"\n\n\n", 2, 3, 1, "3 lines, limit 2"},
    };
    for (const Case& c : cases) {
        const auto found = check_line_limit("m.py", c.text, c.limit, "KELS01", "Module exceeds the line limit");
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found[0].line, c.line) << c.text;
        EXPECT_EQ(found[0].column, c.column) << c.text;
        EXPECT_EQ(found[0].detail, c.detail) << c.text;
    }
}

// A finding needs more lines than the limit, so zero lines pass even a limit of 0. The largest
// 64-bit limit guards against working with limit plus one before comparing, which would wrap to 0
// and report every text.
TEST(CheckLineLimit, NeverReportsAnEmptyText) {
    EXPECT_TRUE(check_line_limit("m.py", "", 0, "KELS01", "Module exceeds the line limit").empty());
    EXPECT_TRUE(check_line_limit("m.py", "a\nb", 2, "KELS01", "Module exceeds the line limit").empty());
    EXPECT_TRUE(check_line_limit("m.py", lines_of(3), UINT64_MAX, "KELS01", "Module exceeds the line limit").empty());
}

} // namespace
