// A manual run of the naming rules over a directory tree of Python files,
// for crash, sanitizer and speed checks on real code:
//
//   KELN_CORPUS=/usr/lib/python3.13 [KELN_DUMP=out.txt] rules_n_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*Corpus*'
//
// With KELN_DUMP set, every finding is written as
// "path:line:column:code:detail", one per line, files in sorted order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "python/rules/keln01_imports_aliases.h"
#include "python/rules/keln02_privacy_only_functions.h"
#include "python/rules/keln03_variable_naming.h"
#include "python/rules/keln04_action_names.h"
#include "python/syntax/parser.h"

namespace kel::rules {
namespace {

TEST(NamingCorpus, DISABLED_RunsOverATree) {
    const char* root = std::getenv("KELN_CORPUS");
    // ASSERT_NE returns from the test body, so a null root never reaches the directory iterator
    // below.
    ASSERT_NE(root, nullptr) << "set KELN_CORPUS to a directory";
    const char* dump_path = std::getenv("KELN_DUMP");
    std::ofstream dump;
    // Without KELN_DUMP the stream is never opened, and the is_open() test further down then turns
    // the dump off.
    if (dump_path != nullptr) dump.open(dump_path, std::ios::binary);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied)) {
        if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
    }
    // Directory iteration comes in no specified order; sorting keeps dumps of two runs over the
    // same tree comparable line by line.
    std::sort(files.begin(), files.end());

    const std::vector<std::string> no_verbs;
    std::size_t parsed_files = 0;
    std::size_t findings = 0;
    std::chrono::duration<double> rule_time{0};
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        py::ParseResult parse = py::parse_module(text);
        // A file that does not parse is left out of the rule run and shows up only as the gap
        // between the files and parsed counts.
        if (!parse.ok()) continue;
        ++parsed_files;
        const std::string path = file.string();
        // The clock starts after reading and parsing, so the reported time covers the four checks
        // and the merging of their results, not the parser.
        auto start = std::chrono::steady_clock::now();
        Violations all = check_imports(path, parse.module, text);
        // The braced list runs the three checks in the order written before the first merge. A
        // file's findings therefore stay grouped by rule (imports, naming, privacy, action names)
        // and are not sorted by line.
        for (Violations more : {check_naming(path, parse.module, text), check_privacy(path, parse.module, text),
                                check_action_names(path, parse.module, text, no_verbs)}) {
            all.insert(all.end(), more.begin(), more.end());
        }
        rule_time += std::chrono::steady_clock::now() - start;
        findings += all.size();
        if (dump.is_open()) {
            for (const Violation& v : all) {
                // A finding without a detail still gets its last colon, so the number of fields
                // stays the same.
                dump << v.path << ':' << v.line << ':' << v.column << ':' << v.code << ':' << v.detail.value_or("")
                     << '\n';
            }
        }
    }
    std::printf("%zu files, %zu parsed, %zu findings, %.3f s in the naming rules\n", files.size(), parsed_files,
                findings, rule_time.count());
}

} // namespace
} // namespace kel::rules
