// Lints the examples of every rule page: each block under a "### Bad"
// heading must be reported for the page's code, each block under a
// "### Good" heading must not be.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/catalogue.h"
#include "python/linter.h"

namespace {

// One block taken from a page. `heading` keeps the whole heading line for failure messages, and
// `line` counts from 1.
struct Example {
    bool bad = false;
    std::string heading;
    std::size_t line = 0; // line of the page where the code starts
    std::string code;
};

// The first ```python block after each Bad or Good heading.
std::vector<Example> examples_of(std::string_view page) {
    std::vector<Example> examples;
    // Holds the last Bad or Good heading until a block under it has been taken. Only a closing
    // fence moves it into the result, so a block the page never closes yields no example.
    std::optional<Example> pending;
    bool in_block = false;
    bool collecting = false;
    std::size_t line_number = 0;
    std::size_t pos = 0;
    while (pos < page.size()) {
        std::size_t end = page.find('\n', pos);
        if (end == std::string_view::npos) end = page.size();
        const std::string_view line = page.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        // This test must come before the heading test: inside a block a line starting with "#" is
        // a Python comment, and treating it as a heading would drop the pending example.
        if (in_block) {
            if (line.starts_with("```")) {
                in_block = false;
                // Emptying `pending` is what limits each heading to one example: a second block
                // below it finds nothing to fill.
                if (collecting) examples.push_back(*std::exchange(pending, std::nullopt));
                collecting = false;
            } else if (collecting) {
                pending->code.append(line).push_back('\n');
            }
            continue;
        }
        if (line.starts_with("```")) {
            in_block = true;
            // The fence must match exactly. A block in another language is still entered, so that
            // its lines are skipped, but `pending` survives it and a later Python block under the
            // same heading is taken.
            collecting = pending && line == "```python";
            if (collecting) pending->line = line_number + 1;
            continue;
        }
        if (line.starts_with("#")) {
            pending.reset();
            if (line.starts_with("### Bad") || line.starts_with("### Good")) {
                pending = Example{.bad = line.starts_with("### Bad"), .heading = std::string(line), .line = 0, .code = {}};
            }
        }
    }
    return examples;
}

class DocExamples : public testing::TestWithParam<std::string_view> {};

TEST_P(DocExamples, BadIsReportedAndGoodIsClean) {
    const std::string_view code = GetParam();
    const kel::RuleInfo* rule = kel::py::find_rule(code);
    ASSERT_NE(rule, nullptr);
    if (rule->doc.empty()) GTEST_SKIP() << "no page for " << code << " yet";
    const std::vector<Example> examples = examples_of(rule->doc);
    bool any_bad = false;
    bool any_good = false;
    for (const Example& example : examples) {
        // Set before parsing, so an example that fails to parse is reported once and does not also
        // count as a missing block.
        any_bad = any_bad || example.bad;
        any_good = any_good || !example.bad;
        const std::string where = std::string(code) + ".md:" + std::to_string(example.line) + " (" + example.heading + ")";
        auto outcome = kel::py::check_source_extended("example.py", example.code, kel::py::FileSettings{});
        if (auto* error = std::get_if<kel::py::SyntaxError>(&outcome)) {
            ADD_FAILURE() << where << ": does not parse: " << error->text();
            continue;
        }
        std::size_t hits = 0;
        std::string listing;
        for (const auto& v : std::get<kel::Violations>(outcome)) {
            // Findings of other rules are ignored, so an example only has to be right for its own
            // page's rule.
            if (v.code != code) continue;
            ++hits;
            listing += "\n  " + std::to_string(v.line) + ":" + std::to_string(v.column) + " " + std::string(v.message);
        }
        if (example.bad) {
            EXPECT_GT(hits, 0u) << where << ": not reported\n" << example.code;
        } else {
            EXPECT_EQ(hits, 0u) << where << ": reported" << listing << "\n" << example.code;
        }
    }
    // Without these two checks a page whose blocks were never collected would pass with nothing
    // tested.
    EXPECT_TRUE(any_bad) << code << ": no ```python block under a ### Bad heading";
    EXPECT_TRUE(any_good) << code << ": no ```python block under a ### Good heading";
}

std::vector<std::string_view> codes_with_examples() {
    std::vector<std::string_view> codes;
    for (const auto& rule : kel::py::rule_catalogue()) {
        // The size rules document their configuration instead.
        if (!rule.code.starts_with("KELS")) codes.push_back(rule.code);
    }
    return codes;
}

// Makes one test per code and uses the code as its name, so codes must be unique and hold only
// characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Pages, DocExamples, testing::ValuesIn(codes_with_examples()),
                         [](const testing::TestParamInfo<std::string_view>& info) {
                             return std::string(info.param);
                         });

} // namespace
