// Runs the layout and comment rules and their fixes over a directory of
// Python sources named by KEL_CORPUS_DIR (for example the standard
// library); skipped when the variable is not set.
//
// With KEL_CORPUS_DUMP set to a file name, every finding is written there as
// one line "path<TAB>code<TAB>line<TAB>column<TAB>message", for comparison
// with an independent implementation.
//
// For every file that parses: the rules must finish quickly, and the fixed
// text (comments realigned, blank lines inserted above every KELF01 and
// KELF02 finding) must parse to the same program: the same tokens, compared
// by kind and text, apart from comments and line breaks.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/kelf01_newlines_blocks.h"
#include "python/rules/kelf02_newlines_returns.h"
#include "python/rules/kelf03_string_continuation.h"
#include "python/rules/kelf04_comments_prefix.h"
#include "python/rules/kelf05_comments_align.h"

namespace kel::rules {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Inserts a lone line feed above each of `lines` (1-based, in the text as
// checked) and makes sure the text ends with a line feed.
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

std::string insert_blank_lines(const std::string& text, const std::set<std::size_t>& lines) {
    std::vector<std::string> split;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        split.push_back(text.substr(at, stop - at));
        at = stop;
    }
    if (!split.empty() && !split.back().ends_with('\n')) split.back() += '\n';
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (*it == 0 || *it - 1 > split.size()) continue;
        split.insert(split.begin() + static_cast<std::ptrdiff_t>(*it - 1), "\n");
    }
    std::string out;
    for (const std::string& line : split) out += line;
    return out;
}

// The tokens that make up the program: kind and text, without comments and
// line breaks (whose text a fix may change).
std::vector<std::pair<py::TokenKind, std::string_view>> program_tokens(const py::ParseResult& parse,
                                                                       std::string_view text) {
    std::vector<std::pair<py::TokenKind, std::string_view>> out;
    for (const py::Token& token : parse.tokens) {
        switch (token.kind) {
        case py::TokenKind::Comment:
        case py::TokenKind::NonLogicalNewline:
            continue;
        case py::TokenKind::Newline:
        case py::TokenKind::Indent:
        case py::TokenKind::Dedent:
        case py::TokenKind::EndMarker:
            out.emplace_back(token.kind, std::string_view());
            continue;
        default:
            out.emplace_back(token.kind, token.text(text));
        }
    }
    return out;
}

TEST(KelfCorpus, RulesAndFixesHoldOverCorpus) {
    const char* root = std::getenv("KEL_CORPUS_DIR");
    if (root == nullptr) GTEST_SKIP() << "KEL_CORPUS_DIR is not set";
    std::ofstream dump;
    if (const char* dump_path = std::getenv("KEL_CORPUS_DUMP")) dump.open(dump_path, std::ios::binary);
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
        const py::ParseResult parse = py::parse_module(text);
        if (!parse.ok()) continue;
        ++parsed;
        const std::string path = entry.path().string();

        const auto started = std::chrono::steady_clock::now();
        const Violations blocks = check_blank_after_block(path, parse.module, text);
        const Violations returns = check_blank_before_return(path, parse.module, text);
        const Violations strings = check_string_continuation(path, parse, text);
        const Violations shapes = check_comment_shape(path, parse, text);
        const Violations aligns = check_comment_alignment(path, parse, text);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        total += seconds;
        if (seconds > slowest) {
            slowest = seconds;
            slowest_path = path;
        }
        if (dump.is_open()) {
            for (const Violations* list : {&blocks, &returns, &strings, &shapes, &aligns}) {
                for (const Violation& v : *list) {
                    dump << path << '\t' << v.code << '\t' << v.line << '\t' << v.column << '\t' << v.message << '\n';
                }
            }
        }
        findings += blocks.size() + returns.size() + strings.size() + shapes.size() + aligns.size();

        // The checks that share one pass give what the rules give alone.
        const BlankLineFindings blank_lines = check_blank_lines(path, parse.module, text);
        EXPECT_TRUE(same_findings(blank_lines.after_block, blocks)) << path;
        EXPECT_TRUE(same_findings(blank_lines.before_return, returns)) << path;
        const TokenRuleFindings token_rules = check_token_rules(path, parse, text);
        EXPECT_TRUE(same_findings(token_rules.comment_shape, shapes)) << path;
        EXPECT_TRUE(same_findings(token_rules.comment_alignment, aligns)) << path;
        EXPECT_TRUE(same_findings(token_rules.string_continuation, strings)) << path;

        std::set<std::size_t> insertions;
        for (const Violation& v : blocks) insertions.insert(v.line);
        for (const Violation& v : returns) insertions.insert(v.line);
        const std::string realigned = aligns.empty() ? text : fix_comment_alignment(text);
        if (insertions.empty() && realigned == text) continue;
        ++fixed_files;
        const std::string fixed = insert_blank_lines(realigned, insertions);
        const py::ParseResult reparsed = py::parse_module(fixed);
        ASSERT_TRUE(reparsed.ok()) << path << ": the fixed text does not parse: " << reparsed.errors.front().text();
        EXPECT_TRUE(program_tokens(parse, text) == program_tokens(reparsed, fixed)) << path << ": the fix changed the program";
        // The realignment leaves nothing to realign but the lines it cannot
        // change (carriage returns, marks right of the target).
        EXPECT_LE(check_comment_alignment(path, reparsed, fixed).size(), aligns.size()) << path;
    }
    std::cout << files << " files, " << parsed << " parsed, " << findings << " findings, " << fixed_files
              << " fixed; rules took " << total * 1000 << " ms, slowest file " << slowest * 1000 << " ms (" << slowest_path << ")\n";
    EXPECT_LT(slowest, 1.0) << slowest_path;
}

} // namespace
} // namespace kel::rules
