// The naming rules' documentation pages: their shape, their examples run
// through the rules they document, and the KELN04 verb list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "python/rules/keln01_imports_aliases.h"
#include "python/rules/keln02_privacy_only_functions.h"
#include "python/rules/keln03_variable_naming.h"
#include "python/rules/keln04_action_names.h"
#include "python/rules/util/verbs.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using RuleCheck = std::function<Violations(std::string_view, const py::Module&, std::string_view)>;

std::string read_page(std::string_view code) {
    // Located from this source file's own path, three directories up from its folder, so moving
    // the test means changing the number of steps.
    std::filesystem::path page =
        std::filesystem::path(__FILE__).parent_path() / "../../../src/python/docs" / (std::string(code) + ".md");
    // Binary mode keeps the bytes as stored. A carriage return would stay at the end of each line
    // and make the exact heading comparisons fail.
    std::ifstream in(page, std::ios::binary);
    // A failure here does not stop the test; the function then returns an empty string, which the
    // callers catch with their own assertions.
    EXPECT_TRUE(in.good()) << "cannot read " << page;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final line feed adds no empty line, while blank lines inside the text are kept. The tests rely
// on that when they step from a heading to the text two lines below.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first ```python block after the line `heading`.
std::string example_after(const std::vector<std::string>& lines, std::string_view heading) {
    auto it = std::find(lines.begin(), lines.end(), heading);
    // Starts from the heading, or from the end if it is absent, in which case the result is empty.
    // The search does not stop at the next heading, so a section without its own block would yield
    // the following one's.
    it = std::find(it, lines.end(), "```python");
    std::string code;
    if (it == lines.end()) return code;
    for (++it; it != lines.end() && *it != "```"; ++it) code += *it + "\n";
    return code;
}

struct Page {
    std::string_view code;
    std::string_view title;
    RuleCheck check;
    // How many findings the page's Bad example must give; change it together with that example.
    std::size_t bad_findings;
};

// KELN04's check takes a fourth argument, so a lambda supplies an empty one to fit the
// three-argument RuleCheck.
std::vector<Page> pages() {
    return {
        {"KELN01", "No import aliases", check_imports, 3},
        {"KELN02", "Only functions may be private", check_privacy, 3},
        {"KELN03", "No single-character names", check_naming, 3},
        {"KELN04", "Action-oriented function names",
         [](std::string_view p, const py::Module& m, std::string_view s) { return check_action_names(p, m, s, {}); }, 2},
    };
}

TEST(NamingPages, HaveTheCatalogueShape) {
    for (const Page& page : pages()) {
        std::vector<std::string> lines = lines_of(read_page(page.code));
        ASSERT_FALSE(lines.empty()) << page.code;
        EXPECT_EQ(lines.front(), "# " + std::string(page.code) + " - " + std::string(page.title));
        std::vector<std::string> headings;
        bool fenced = false;
        for (const std::string& line : lines) {
            // Tracks whether the line is inside a code block, so that a Python comment starting
            // with `##` there is not taken for a heading. The page title has a single `#` and is
            // compared separately above.
            if (line.starts_with("```")) fenced = !fenced;
            if (!fenced && line.starts_with("##")) headings.push_back(line);
        }
        std::vector<std::string> expected = {"## Why", "## Examples", "### Bad", "### Good", "## What is not flagged"};
        // The verb list is the one extra section, and it must stand just before `## Fix` because
        // the headings are compared in order.
        if (page.code == "KELN04") expected.push_back("## Allowed verbs");
        expected.push_back("## Fix");
        EXPECT_EQ(headings, expected) << page.code;
        auto fix = std::find(lines.begin(), lines.end(), "## Fix");
        // Guards the access to fix[2], the second line after the heading, where the report-only
        // sentence must begin.
        ASSERT_TRUE(fix != lines.end() && fix + 2 < lines.end()) << page.code;
        EXPECT_TRUE(fix[2].starts_with(std::string(page.code) + " is report-only;")) << fix[2];
    }
}

TEST(NamingPages, BadExamplesAreFlaggedAndGoodOnesAreClean) {
    for (const Page& page : pages()) {
        std::vector<std::string> lines = lines_of(read_page(page.code));
        std::string bad = example_after(lines, "### Bad");
        std::string good = example_after(lines, "### Good");
        // An empty Good example would pass as having no findings, so a missing block has to fail
        // here first.
        ASSERT_FALSE(bad.empty() || good.empty()) << page.code;
        // Just the number is compared, so the Bad example may be reworded as long as it gives as
        // many findings.
        EXPECT_EQ(testing::run(page.check, bad).size(), page.bad_findings) << page.code << "\n" << bad;
        EXPECT_EQ(testing::found(testing::run(page.check, good), page.code, testing::kMessagesCheckedApart),
                  std::vector<testing::Found>{})
            << page.code << "\n" << good;
    }
}

// Under "## Allowed verbs" every bold group name is followed by one line of
// space-separated verbs; together the groups list each approved verb once.
TEST(NamingPages, AllowedVerbsListEveryApprovedVerbOnce) {
    std::vector<std::string> lines = lines_of(read_page("KELN04"));
    auto it = std::find(lines.begin(), lines.end(), "## Allowed verbs");
    ASSERT_NE(it, lines.end());
    std::vector<std::string> listed;
    std::size_t groups = 0;
    for (; it != lines.end() && *it != "## Fix"; ++it) {
        // Skips the section heading, blank lines and the verb lines themselves; only a line
        // wrapped in `**` opens a group.
        if (!(it->starts_with("**") && it->ends_with("**"))) continue;
        ++groups;
        // Fixes the layout of a group: bold name, blank line, then all its verbs on one line. The
        // bound check comes first because it[2] is read next.
        ASSERT_TRUE(it + 2 < lines.end() && it[1].empty()) << *it;
        std::istringstream words(it[2]);
        for (std::string word; words >> word;) listed.push_back(word);
    }
    EXPECT_GT(groups, 1u);
    std::vector<std::string> approved(APPROVED_VERBS.words().begin(), APPROVED_VERBS.words().end());
    // The page orders verbs by group, so both lists are sorted before comparing. Duplicates are
    // kept: a verb listed in two groups makes the lists differ, which a set would hide.
    std::sort(listed.begin(), listed.end());
    std::sort(approved.begin(), approved.end());
    EXPECT_EQ(listed, approved);
}

} // namespace
} // namespace kel::rules
