/*
 * Checks how comment directives turn findings off: which comments count as directives, whether
 * they cover one line or the whole file, and which codes they name. Comments are recorded with
 * their line numbers in a Suppressions object, which then filters a list of findings, so recording
 * has to come first. The precheck on raw text is tested apart, since it needs no recorded state.
 */
#include "core/suppression.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

using ::testing::UnorderedElementsAre;

// Only the code and the line vary, the two values that the directives act on here; the rest is
// filler.
Violation finding(std::string_view code, std::size_t line) {
    Violation violation;
    violation.path = "a.py";
    violation.code = code;
    violation.message = "m";
    violation.line = line;
    violation.column = 1;
    return violation;
}

std::string fmt_line(const Violation& violation) {
    return std::string(violation.code) + "@" + std::to_string(violation.line);
}

// The codes that survive on line 3 (of KELF01, KELN03, KELS01) and on line 4
// (KELN03) after recording one comment on line 3.
std::vector<std::string> survivors_after(std::string_view comment) {
    Suppressions suppressions;
    suppressions.record(comment, 3);
    const Violations kept = suppressions.filter(
        {finding("KELF01", 3), finding("KELN03", 3), finding("KELS01", 3), finding("KELN03", 4)});
    std::vector<std::string> result;
    for (const Violation& violation : kept) result.push_back(fmt_line(violation));
    return result;
}

TEST(SuppressionsTest, DirectivesSilenceTheirScope) {
    const std::vector<std::string> all = {"KELF01@3", "KELN03@3", "KELS01@3", "KELN03@4"};
    const std::vector<std::string> line_cleared = {"KELN03@4"};
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        // Line directives.
        {"# nokel", line_cleared},
        {"#nokel", line_cleared},
        {"## NOKEL", line_cleared},
        {"# NoKel: ", line_cleared},
        {"# nokel KELF01", line_cleared},  // no colon: no code list
        {"# nokel:", line_cleared},
        {"# nokel: ,, ", line_cleared},
        {"#\tnokel\t", line_cleared},
        {"# nokel\xC2\xA0trailing", line_cleared},  // Unicode white space after the keyword
        {"# nokel: keln03", {"KELF01@3", "KELS01@3", "KELN03@4"}},
        {"# nokel:KELF01,KELN03", {"KELS01@3", "KELN03@4"}},
        {"# nokel: KELF01 KELS01\tKELX", {"KELN03@3", "KELN03@4"}},
        {"# nokel : KELF01", {"KELN03@3", "KELS01@3", "KELN03@4"}},
        {"# nokel: KELF", all},  // codes match in full
        // File directives.
        {"# kel: noqa", {}},
        {"# kel:noqa", {}},
        {"# KEL:   NOQA", {}},
        {"# kel: noqa: KELN03", {"KELF01@3", "KELS01@3"}},
        {"# kel: noqa:kels01,kelf01", {"KELN03@3", "KELN03@4"}},
        {"# kel: noqa KELN03", {}},
        // After another comment, from a later "#" to the next one.
        {"# type: ignore  # nokel: KELN03", {"KELF01@3", "KELS01@3", "KELN03@4"}},
        {"# pragma: no cover # nokel", line_cleared},
        {"# noqa: E501 #nokel: KELF01, KELS01 # why", {"KELN03@3", "KELN03@4"}},
        {"# NOTE: Why.  ## kel: noqa: KELN03", {"KELF01@3", "KELS01@3"}},
        {"# nokel: KELF01 # nokel: KELS01", {"KELN03@3", "KELN03@4"}},
        {"# x#nokel", line_cleared},
        // Not directives.
        {"# type: ignore  # please nokel", all},
        {"# see nokel: KELN03", all},
        {"# nokelx", all},
        {"# please nokel", all},
        {"# noqa", all},
        {"# kel: something else", all},
        {"# kel: noqax", all},
        {"# kelnoqa", all},
        {"#", all},
        {"", all},
    };
    for (const auto& [comment, expected] : cases) {
        // The lists are compared element by element, so filter must also keep the findings in the
        // order given.
        EXPECT_EQ(survivors_after(comment), expected) << "comment: " << comment;
    }
}

TEST(SuppressionsTest, RecordsIntoTheRightFields) {
    Suppressions suppressions;
    suppressions.record("# nokel: kelf01", 2);
    suppressions.record("# nokel: KELN03", 2);
    suppressions.record("# nokel", 5);
    suppressions.record("# kel: noqa: keld04", 9);
    EXPECT_FALSE(suppressions.whole_file());
    EXPECT_THAT(suppressions.file_codes(), UnorderedElementsAre("KELD04"));
    EXPECT_THAT(suppressions.line_all(), UnorderedElementsAre(5u));
    ASSERT_EQ(suppressions.line_codes().size(), 1u);
    EXPECT_THAT(suppressions.line_codes().at(2), UnorderedElementsAre("KELF01", "KELN03"));

    const Violations kept = suppressions.filter(
        {finding("KELD04", 1), finding("KELF01", 2), finding("KELF02", 2), finding("KELF01", 5), finding("KELF01", 6)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].code, "KELF02");
    EXPECT_EQ(kept[1].line, 6u);
}

TEST(SuppressionsTest, DirectivePrecheckFindsKelAnywhereInAnyCase) {
    // Every directive of the table above holds the word it looks for.
    for (const char* text : {"# nokel", "# KEL: noqa", "x = 1  # NoKeL: KELF01", "kEl", "#\tnokel\t"}) {
        // `kEl` passes without being a directive: the precheck may let such a text through, but a
        // miss would lose a real directive.
        EXPECT_TRUE(Suppressions::may_hold_directives(text)) << text;
    }
    for (const char* text : {"", "ke", "k e l", "# noqa", "kxl", "# K\xC3\xABL", "pickle = keep(l)"}) {
        EXPECT_FALSE(Suppressions::may_hold_directives(text)) << text;
    }
    // The word at every place of a longer text, the last places included,
    // and cut short by the end.
    for (std::size_t size : {3u, 15u, 16u, 17u, 18u, 19u, 33u, 64u, 100u}) {
        for (std::size_t at = 0; at + 3 <= size; ++at) {
            // The filler is the middle letter of the word, so only the k and the l mark its place.
            // Offsets run up to size - 3: a size of 16 tries 0 to 13.
            std::string text(size, 'e');
            text.replace(at, 3, at % 2 == 0 ? "kel" : "KeL");
            EXPECT_TRUE(Suppressions::may_hold_directives(text)) << size << " " << at;
            // The view ends in `ke` while the l still follows in memory, so a search reading past
            // the end of the view would wrongly return true.
            EXPECT_FALSE(Suppressions::may_hold_directives(std::string_view(text).substr(0, at + 2)))
                << size << " " << at;
        }
    }
}

} // namespace
} // namespace kel
