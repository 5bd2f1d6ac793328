// The documentation pages of the layout and comment rules: title, sections
// and the opening of the Fix section. (Their examples are linted with the
// whole pipeline by the front end's tests.)
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kel::rules {
namespace {

namespace fs = std::filesystem;

// tests/rules/kelf/<this file> -> the repository root.
fs::path docs_dir() {
    // Each parent_path drops one level, from the file through kelf, rules and tests, so moving
    // this file to another depth changes the number of calls needed. A relative __FILE__ would
    // resolve against the working directory of the test run.
    return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "src/python/docs";
}

// A file that cannot be opened yields an empty string, which the test below treats as a missing
// page. Binary mode keeps line ends as stored.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::map<std::string, std::string> kTitles = {
    {"KELF01", "Missing blank line after an indented block"},
    {"KELF02", "Missing blank line before a `return`"},
    {"KELF03", "No backslash opener on a triple-quoted string"},
    {"KELF04", "Comment shape"},
    {"KELF05", "Continuation-line alignment"},
};

TEST(KelfDocs, PagesHaveTheirShape) {
    for (const auto& [code, title] : kTitles) {
        const std::string page = read_file(docs_dir() / (code + ".md"));
        // Fatal, so the first missing or empty page ends the test and later codes go unchecked in
        // that run.
        ASSERT_FALSE(page.empty()) << code;
        EXPECT_TRUE(page.starts_with("# " + code + " - " + title + "\n")) << code;
        EXPECT_TRUE(page.ends_with("\n")) << code;
        std::vector<std::string> sections;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            // Both prefixes are needed, since `### Bad` has a third `#` where `## ` wants a space.
            // The whole line is kept, so trailing white space breaks the comparison.
            if (line.starts_with("## ") || line.starts_with("### ")) sections.push_back(line);
        }
        std::vector<std::string> expected = {"## Why", "## Examples", "### Bad", "### Good"};
        if (code != "KELF03") expected.push_back("## What is not flagged");
        expected.push_back("## Fix");
        EXPECT_EQ(sections, expected) << code;
        // The 8 covers the six characters of the heading and two line feeds, so the text starts at
        // the section's first word.
        const std::string fix = page.substr(page.find("## Fix\n\n") + 8);
        const bool fixable = code == "KELF01" || code == "KELF02" || code == "KELF05";
        EXPECT_TRUE(fix.starts_with(fixable ? "`kel --fix`" : code + " is report-only;")) << code;
    }
}

} // namespace
} // namespace kel::rules
