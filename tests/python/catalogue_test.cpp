/*
 * Cross-checks the Python rule catalogue against the rule registry, the language record and the
 * embedded documentation pages. The first test ties catalogue rows to registered rules and checks
 * the wording that the report depends on; the second pins the default codes and what the language
 * record exposes. The last walks the catalogue, checks the layout of each page with small text
 * helpers, then goes back from the pages to the catalogue so that neither side has an extra entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/embedded_file.h"
#include "python/catalogue.h"
#include "python/front_end.h"
#include "python/rules/registry.h"

namespace {

using kel::py::rule_catalogue;

TEST(Catalogue, RowsAreTheRegistryOrderedByCodeAndShapedForTheReport) {
    const auto rules = rule_catalogue();
    // Equal sizes, codes in strictly rising order and each code being registered together prove
    // that both hold the same rules.
    ASSERT_EQ(rules.size(), kel::rules::all_rules().size());
    std::set<std::string_view> registered;
    for (const kel::rules::RuleDescriptor* rule : kel::rules::all_rules()) {
        // `insert` reports false in `second` when the code is already there, which exposes a
        // duplicate.
        EXPECT_TRUE(registered.insert(rule->code).second) << "registered twice: " << rule->code;
        EXPECT_EQ(kel::rules::find_descriptor(rule->code), rule);
        EXPECT_FALSE(rule->messages.empty()) << rule->code;
        EXPECT_NE(rule->check, nullptr) << rule->code;
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        SCOPED_TRACE(std::string(rule.code));
        EXPECT_EQ(rule.code.size(), 6u);
        EXPECT_TRUE(rule.code.starts_with("KEL"));
        if (i > 0) {
            // Strictly less, so two rows with the same code fail as well as rows out of order.
            EXPECT_LT(rules[i - 1].code, rule.code);
        }
        // The report adds the period after the fix hint.
        ASSERT_FALSE(rule.fix_hint.empty());
        EXPECT_NE(rule.fix_hint.back(), '.');
        EXPECT_TRUE(rule.summary.ends_with('.'));
        EXPECT_TRUE(rule.rationale.ends_with('.'));
        EXPECT_FALSE(rule.title.empty());
        EXPECT_TRUE(registered.contains(rule.code));
        // Compares addresses: the lookup must return the catalogue's own row, not an equal copy.
        EXPECT_EQ(kel::py::find_rule(rule.code), &rule);
    }
    EXPECT_EQ(kel::py::find_rule("KELX99"), nullptr);
    EXPECT_EQ(kel::py::find_rule("keld01"), nullptr);
}

TEST(Catalogue, DefaultCodesAndLanguageRecord) {
    const std::vector<std::string_view> expected{"KELD04", "KELD05", "KELF01", "KELF02", "KELF05", "KELN03"};
    const auto codes = kel::py::default_codes();
    EXPECT_EQ(std::vector<std::string_view>(codes.begin(), codes.end()), expected);
    for (auto code : codes) EXPECT_NE(kel::py::find_rule(code), nullptr) << code;

    const kel::Language& language = kel::py::python_language();
    ASSERT_EQ(language.extensions.size(), 1u);
    EXPECT_EQ(language.extensions[0], "py");
    // The language record must point at the catalogue's storage, so the two cannot drift apart.
    EXPECT_EQ(language.rules.data(), rule_catalogue().data());
    EXPECT_EQ(language.rules.size(), kel::rules::all_rules().size());
    EXPECT_EQ(language.default_codes.size(), 6u);
    EXPECT_NE(language.check, nullptr);
    EXPECT_NE(language.fix, nullptr);
}

// Matches whole lines only, so "## Why not" does not count as "## Why". A last line without a
// newline is still compared.
bool has_line(std::string_view doc, std::string_view line) {
    std::size_t pos = 0;
    while (pos < doc.size()) {
        std::size_t end = doc.find('\n', pos);
        if (end == std::string_view::npos) end = doc.size();
        if (doc.substr(pos, end - pos) == line) return true;
        pos = end + 1;
    }
    return false;
}

// Returns the text between a heading and the next line that starts with `#`, at any level. For
// "\n## Fix\n\nAdd.\n## Why" that is "\nAdd.", with the blank line still in front. The heading
// must follow a newline, and a missing one gives an empty view. The result points into `doc`.
std::string_view section_body(std::string_view doc, std::string_view heading) {
    std::string marker("\n");
    marker.append(heading).append("\n");
    const std::size_t start = doc.find(marker);
    if (start == std::string_view::npos) return {};
    std::string_view rest = doc.substr(start + marker.size());
    const std::size_t next = rest.find("\n#");
    return next == std::string_view::npos ? rest : rest.substr(0, next);
}

std::string_view trim_leading_newlines(std::string_view text) {
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    return text;
}

// Every rule has its page, headed "<code> - <title>", with the sections
// the report and `kel docs` readers rely on.
TEST(Catalogue, EveryRuleHasItsPage) {
    std::set<std::string_view> embedded;
    for (const auto& page : kel::embedded_doc_pages()) embedded.insert(page.name);
    for (const auto& rule : rule_catalogue()) {
        SCOPED_TRACE(std::string(rule.code));
        // A missing page is reported once and skipped, so the checks below do not add a failure
        // for each absent section.
        if (rule.doc.empty()) {
            ADD_FAILURE() << "no page src/python/docs/" << rule.code << ".md";
            continue;
        }
        EXPECT_TRUE(embedded.contains(rule.code));
        const std::string heading = "# " + std::string(rule.code) + " - " + std::string(rule.title);
        EXPECT_TRUE(rule.doc.starts_with(heading + "\n")) << rule.doc.substr(0, rule.doc.find('\n'));
        EXPECT_TRUE(rule.doc.ends_with('\n'));
        EXPECT_TRUE(has_line(rule.doc, "## Why"));
        // KELS rules must have a configuration section and no examples; for the other rules it is
        // the reverse.
        const bool size_rule = rule.code.starts_with("KELS");
        EXPECT_EQ(has_line(rule.doc, "## Configuration"), size_rule);
        EXPECT_EQ(has_line(rule.doc, "## Examples"), !size_rule);
        if (rule.code != "KELF03") {
            EXPECT_TRUE(has_line(rule.doc, "## What is not flagged"));
        }
        // A page without this section yields an empty text, which fails either of the prefix
        // checks below.
        const std::string_view fix = trim_leading_newlines(section_body(rule.doc, "## Fix"));
        if (rule.fixable) {
            EXPECT_TRUE(fix.starts_with("`kel --fix`")) << fix;
        } else {
            EXPECT_TRUE(fix.starts_with(std::string(rule.code) + " is report-only;")) << fix;
        }
    }
    // No stray page for a code the catalogue does not know.
    for (auto name : embedded) EXPECT_NE(kel::py::find_rule(name), nullptr) << name;
}

} // namespace
