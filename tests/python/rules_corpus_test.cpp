// Every rule over a directory of Python sources named by KEL_CORPUS_DIR
// (for example the standard library); skipped when the variable is not set.
// The findings themselves are compared with the independent references by
// the cross-checks, which read kel_rule_dump's output.
//
// For every file that parses: no rule may take long, the shared passes give
// what their rules give alone, and the fix (comments realigned, blank lines
// inserted above every KELF01 and KELF02 finding) must give a text that
// parses to the same program and leaves no more comments to realign.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "python/linter.h"
#include "python/rules/context.h"
#include "python/rules/kelf01_newlines_blocks.h"
#include "python/rules/kelf02_newlines_returns.h"
#include "python/rules/kelf03_string_continuation.h"
#include "python/rules/kelf04_comments_prefix.h"
#include "python/rules/kelf05_comments_align.h"
#include "python/rules/registry.h"
#include "python/syntax/parser.h"

namespace kel::py {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Findings compared field by field.
bool same_findings(const Violations& a, const Violations& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].code != b[i].code || a[i].message != b[i].message ||
            a[i].line != b[i].line || a[i].column != b[i].column || a[i].detail != b[i].detail) {
            return false;
        }
    }
    return true;
}

std::size_t count_code(const Violations& findings, std::string_view code) {
    std::size_t count = 0;
    for (const Violation& v : findings) count += v.code == code ? 1 : 0;
    return count;
}

TEST(RulesCorpus, EveryRuleHoldsOverATree) {
    const char* root = std::getenv("KEL_CORPUS_DIR");
    if (root == nullptr || *root == '\0') GTEST_SKIP() << "set KEL_CORPUS_DIR to a directory of Python sources";
    const rules::FileSettings settings{{}, 500, 2000};
    std::size_t files = 0;
    std::size_t parsed = 0;
    std::size_t findings = 0;
    std::size_t fixed_files = 0;
    double total = 0;
    double slowest = 0;
    std::string slowest_path;
    for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".py") continue;
        ++files;
        const std::string text = read_file(entry.path());
        const ParseResult parse = parse_module(text);
        if (!parse.ok()) continue;
        ++parsed;
        const std::string path = entry.path().string();

        Violations all;
        const auto started = std::chrono::steady_clock::now();
        {
            rules::RuleContext context(path, text, parse, settings);
            for (const rules::RuleDescriptor* rule : rules::all_rules()) {
                for (Violation& v : rule->check(context)) all.push_back(std::move(v));
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        total += seconds;
        if (seconds > slowest) {
            slowest = seconds;
            slowest_path = path;
        }
        findings += all.size();

        // The rules checked in one context, sharing its passes, give what
        // they give checked alone.
        const auto of_code = [&](std::string_view code) {
            Violations out;
            for (const Violation& v : all) {
                if (v.code == code) out.push_back(v);
            }
            return out;
        };
        EXPECT_TRUE(same_findings(of_code("KELF01"), rules::check_blank_after_block(path, parse.module, text))) << path;
        EXPECT_TRUE(same_findings(of_code("KELF02"), rules::check_blank_before_return(path, parse.module, text)))
            << path;
        EXPECT_TRUE(same_findings(of_code("KELF04"), rules::check_comment_shape(path, parse, text))) << path;
        EXPECT_TRUE(same_findings(of_code("KELF05"), rules::check_comment_alignment(path, parse, text))) << path;
        EXPECT_TRUE(same_findings(of_code("KELF03"), rules::check_string_continuation(path, parse, text))) << path;

        const std::string fixed = apply_fixes(text, all);
        if (fixed == text || fixed == text + "\n") continue;
        ++fixed_files;
        const ParseResult reparsed = parse_module(fixed);
        ASSERT_TRUE(reparsed.ok()) << path << ": the fixed text does not parse: " << reparsed.errors.front().text();
        EXPECT_TRUE(same_program(text, fixed)) << path << ": the fix changed the program";
        // The realignment leaves nothing to realign but the lines it cannot
        // change (carriage returns, marks right of the target).
        EXPECT_LE(rules::check_comment_alignment(path, reparsed, fixed).size(), count_code(all, "KELF05")) << path;
    }
    std::cout << files << " files, " << parsed << " parsed, " << findings << " findings, " << fixed_files
              << " fixed; rules took " << total * 1000 << " ms, slowest file " << slowest * 1000 << " ms ("
              << slowest_path << ")\n";
    EXPECT_GT(parsed, 0u);
    EXPECT_LT(slowest, 1.0) << slowest_path;
}

} // namespace
} // namespace kel::py
