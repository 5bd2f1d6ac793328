/*
 * Checks how the edits carried by findings turn one Python text into another. Most tests give code
 * and line pairs to findings(), which attaches edits to the blank-line codes, and pass the result
 * with the same text to apply_fixes, whose output is compared byte by byte. The realignment test
 * takes its findings from a real check instead. The last tests cover fix_file, which gives no text
 * when an edit would change the program, and same_program, which compares two sources by their
 * statements.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/linter.h"
#include "python/rules/util/blank_lines.h"
#include "python/syntax/line_map.h"

namespace {

using kel::Violation;
using kel::Violations;
using kel::py::apply_fixes;

// Findings of `text` by code and line; those of the blank-line rules carry
// the edit their rules give them.
using Items = std::vector<std::pair<std::string_view, std::size_t>>;

Violations findings(std::string_view text, const Items& items) {
    const kel::py::LineMap lines(text);
    Violations out;
    for (const auto& [code, line] : items) {
        Violation v;
        v.path = "f.py";
        v.code = code;
        v.message = "message";
        v.line = line;
        v.column = 1;
        // Other codes stay without an edit, which makes them report-only. The edit is optional:
        // when the rule helper gives none, the finding is still added, just with nothing to apply.
        if (code == "KELF01" || code == "KELF02") {
            if (auto edit = kel::rules::blank_line_edit(text, lines, line)) v.edits.push_back(std::move(*edit));
        }
        out.push_back(std::move(v));
    }
    return out;
}

// Lines count from 1, so the label matches the line number a finding uses: numbered(2) is
// "l1\nl2\n". A count of 0 gives an empty text.
std::string numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text.append("l").append(std::to_string(i)).append("\n");
    return text;
}

// The items name lines of the text before any edit. With insertions at 3 and 7, the second blank
// line still lands above "l7", although the first has already pushed it down by one.
struct FixCase {
    const char* name;
    std::string text;
    Items items;
    std::string expected;
};

TEST(ApplyFixes, InsertsBlankLinesAndEndsWithANewline) {
    const FixCase cases[] = {
        {"report-only finding leaves the text alone", "a = 1\n", Items{{"KELD04", 1}}, "a = 1\n"},
        {"missing final newline is added", "a = 1", Items{{"KELD04", 1}}, "a = 1\n"},
        {"empty text stays empty", "", Items{{"KELD04", 1}}, ""},
        {"no findings still ends the text", "a\nb", {}, "a\nb\n"},
        {"blank lines before lines 3 and 7", numbered(10), Items{{"KELF01", 7}, {"KELF01", 3}},
         "l1\nl2\n\nl3\nl4\nl5\nl6\n\nl7\nl8\nl9\nl10\n"},
        {"two findings on one line insert one blank line", numbered(3), Items{{"KELF01", 2}, {"KELF02", 2}},
         "l1\n\nl2\nl3\n"},
        {"line one past the end appends a blank line", numbered(2), Items{{"KELF02", 3}}, "l1\nl2\n\n"},
        {"line two past the end is ignored", numbered(2), Items{{"KELF02", 4}}, "l1\nl2\n"},
        {"line 0 is ignored", numbered(2), Items{{"KELF01", 0}}, "l1\nl2\n"},
        {"line 1 inserts at the top", numbered(2), Items{{"KELF01", 1}}, "\nl1\nl2\n"},
        {"insertion after an unterminated last line", "a\nb", Items{{"KELF01", 3}}, "a\nb\n\n"},
        {"insertion into an empty text", "", Items{{"KELF01", 1}}, "\n"},
        {"other codes are not insertion lines", numbered(2), Items{{"KELD04", 2}, {"KELS01", 1}}, "l1\nl2\n"},
    };
    for (const FixCase& c : cases) EXPECT_EQ(apply_fixes(c.text, findings(c.text, c.items)), c.expected) << c.name;
}

// An inserted line break follows the line directly above it, so a file
// written with "\r\n" never gains a lone "\n".
TEST(ApplyFixes, KeepsCarriageReturnLineEndings) {
    // Two places have no ended line to copy from directly. At the top there is no line above, so
    // the first line's own break is used. An unterminated last line takes the break of the line
    // before it, and a lone "\n" when it is the only line.
    const FixCase cases[] = {
        {"blank line between CRLF lines", "a\r\nb\r\nc\r\n", Items{{"KELF01", 2}}, "a\r\n\r\nb\r\nc\r\n"},
        {"blank line at the top follows the first line", "a\r\nb\r\n", Items{{"KELF02", 1}}, "\r\na\r\nb\r\n"},
        {"blank line at the end of a CRLF file", "a\r\nb\r\n", Items{{"KELF02", 3}}, "a\r\nb\r\n\r\n"},
        {"final newline follows the line before the last", "a\r\nb", Items{{"KELD04", 1}}, "a\r\nb\r\n"},
        {"added final CRLF, then a blank line after it", "a\r\nb", Items{{"KELF01", 3}},
         "a\r\nb\r\n\r\n"},
        {"single unterminated line gets a lone newline", "a", {}, "a\n"},
        {"mixed endings: each insertion follows its own line above", "a\nb\r\nc\n",
         Items{{"KELF01", 2}, {"KELF01", 3}}, "a\n\nb\r\n\r\nc\n"},
        {"LF file above a CRLF last line", "a\nb\r\nc", Items{{"KELD04", 1}}, "a\nb\r\nc\r\n"},
        {"LF line before the last keeps a lone newline", "a\r\nb\nc", {}, "a\r\nb\nc\n"},
        {"lone CR lines are lines too", "a\rb\rc\r", Items{{"KELF01", 3}}, "a\rb\r\rc\r"},
        {"lone CR file ending in a break gains nothing", "a\rb\r", {}, "a\rb\r"},
        {"unterminated last line after a lone CR", "a\rb", Items{{"KELF02", 2}}, "a\r\rb\r"},
    };
    for (const FixCase& c : cases) EXPECT_EQ(apply_fixes(c.text, findings(c.text, c.items)), c.expected) << c.name;
}

// Two kinds of edit are applied in one pass. The continuation text must start under the note's
// text: "# NOTE: " is 8 characters, so the "#" is followed by 7 spaces instead of 3. The blank
// line goes in above the note, and the realignment must still reach the right line below it.
TEST(ApplyFixes, RealignsCommentsWhenAnAlignmentFindingIsPresent) {
    const std::string text =
        "def f():\n"
        "    x = 1\n"
        "    # NOTE: The gateway returns cents,\n"
        "    #   stores whole units.\n"
        "    return x\n";
    const std::string realigned =
        "def f():\n"
        "    x = 1\n"
        "\n"
        "    # NOTE: The gateway returns cents,\n"
        "    #       stores whole units.\n"
        "    return x\n";
    // The findings as the check gives them, with their edits.
    auto checked = kel::py::check_source_extended("f.py", text, kel::py::FileSettings{});
    ASSERT_TRUE(std::holds_alternative<Violations>(checked));
    Violations all = std::get<Violations>(std::move(checked));
    // The full check may report other codes for this text. Only the two whose edits are compared
    // here are kept, and the count guards against one of them going missing.
    std::erase_if(all, [](const Violation& v) { return v.code != "KELF05" && v.code != "KELF02"; });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(apply_fixes(text, all), realigned);

    // Without an alignment finding the comments are left as they are.
    const std::string only_blank =
        "def f():\n"
        "    x = 1\n"
        "\n"
        "    # NOTE: The gateway returns cents,\n"
        "    #   stores whole units.\n"
        "    return x\n";
    // The same list is used again, so what remains is the blank-line finding with its original
    // edit.
    std::erase_if(all, [](const Violation& v) { return v.code == "KELF05"; });
    EXPECT_EQ(apply_fixes(text, all), only_blank);
}

} // namespace

namespace {

// A blank line between two statements of a block changes neither the statements nor their nesting,
// so the fixed text is handed back.
TEST(FixFileTest, KeepsFixesThatLeaveTheProgramAsItWas) {
    const std::string text = "def f():\n    x = 1\n    return x\n";
    const auto fixed = kel::py::fix_file(text, findings(text, Items{{"KELF02", 3}}));
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(*fixed, "def f():\n    x = 1\n\n    return x\n");
}

// Each edit falls where a line break has meaning. Inside a string it becomes part of the value,
// for the literal part of an f-string too. After a backslash the continuation would join an empty
// line, and "x = 1 + " would be left without its right operand.
TEST(FixFileTest, RefusesFixesThatWouldChangeTheProgram) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
    };
    const std::vector<Case> cases = {
        {"blank line inside a triple-quoted string", "x = '''\n# not a comment\n'''\ny = 1\n", 2},
        {"blank line inside an f-string", "x = f'''{1}\nabc\n'''\n", 2},
        {"blank line after a line continuation", "x = 1 + \\\n    2\n", 2},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(kel::py::fix_file(c.text, findings(c.text, Items{{"KELF01", c.line}})).has_value()) << c.name;
    }
}

TEST(FixFileTest, SameProgramIgnoresCommentsAndBlankLines) {
    // The sources differ in the spacing inside a comment, the number of blank lines and the final
    // newline, none of which reaches the statements.
    EXPECT_TRUE(kel::py::same_program("x = 1  # a\n\ny = 2", "x = 1  #     a\n\n\ny = 2\n"));
    EXPECT_TRUE(kel::py::same_program("if x:\r\n    y = 1\r\n", "if x:\r\n\r\n    y = 1\r\n"));
    EXPECT_FALSE(kel::py::same_program("x = 1\n", "x = 2\n"));
    // A source that does not parse is never the same program as one that does.
    EXPECT_FALSE(kel::py::same_program("x = 1\n", "x = (\n"));
    // A line of statements split after its ";": the same statements, unless
    // the split moves the second into another block.
    EXPECT_TRUE(kel::py::same_program("def f():\n    v = 1; \\\n    return v\n", "def f():\n    v = 1; \\\n\n    return v\n"));
    // The backslash joins "w = 2" to the body of the if. With a blank line after the backslash, "w
    // = 2" starts a line of its own at module level and would run even when a is false.
    EXPECT_FALSE(kel::py::same_program("if a:\n    v = 1; \\\nw = 2\n", "if a:\n    v = 1; \\\n\nw = 2\n"));
    EXPECT_FALSE(kel::py::same_program("v = 1; w = 2\n", "v = 1;\n"));
}

} // namespace
