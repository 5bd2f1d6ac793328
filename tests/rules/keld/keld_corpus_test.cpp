// Runs the design rules over every Python file under $KELD_CORPUS (for
// example the standard library): nothing may crash, and no file may take
// long. Skipped when the variable is not set. With $KELD_CORPUS_OUT set,
// every finding is also written to that file, one per line as
// "path<TAB>line<TAB>column<TAB>code<TAB>detail", for comparison with an
// independent implementation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "python/rules/keld01_bare_classes.h"
#include "python/rules/keld02_private_ordering.h"
#include "python/rules/keld03_ordering_dependencies.h"
#include "python/rules/keld04_returns_tuples.h"
#include "python/rules/keld05_empty_string_sentinels.h"
#include "python/rules/keld06_returns_dicts.h"
#include "python/syntax/parser.h"

namespace kel::rules {
namespace {

TEST(DesignRulesCorpus, RunsOverEveryFile) {
    const char* root = std::getenv("KELD_CORPUS");
    // An empty value counts as unset. GTEST_SKIP returns from the test, so `root` is a usable
    // string from here on.
    if (root == nullptr || *root == '\0') GTEST_SKIP() << "set KELD_CORPUS to a directory of Python sources";

    using Rule = Violations (*)(std::string_view, const py::Module&, std::string_view);
    // The order here gives the index shared by `counts` and `found` and the order of the totals
    // printed at the end, so a rule added or moved also affects the "KELD01..06" label.
    const Rule rules[] = {check_bare_classes,  check_ordering,     check_dependency_ordering,
                          check_tuple_returns, check_empty_string, check_dict_returns};
    std::size_t counts[std::size(rules)] = {};
    std::size_t files = 0;
    std::size_t unparsed = 0;
    double slowest = 0;
    std::string slowest_path;
    double total = 0;

    // Stays closed when no output name is given; is_open() below then turns the writing off.
    std::ofstream dump;
    if (const char* out = std::getenv("KELD_CORPUS_OUT"); out != nullptr && *out != '\0') dump.open(out);

    // With an error code the directory walk reports failures here instead of throwing. A root that
    // cannot be opened yields the end iterator at once, so the loop never runs and the check on
    // `files` fails the test.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->path().extension() != ".py") continue;
        // Binary mode keeps line endings as they are on disk, since translating them would change
        // the text the rules see.
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const py::ParseResult parsed = py::parse_module(text);
        // A file the parser rejects is counted but is no failure, as there is no complete tree to
        // run the rules on.
        if (!parsed.ok()) {
            ++unparsed;
            continue;
        }
        ++files;
        const std::string path = it->path().string();
        // The clock covers the rules alone: reading and parsing come before it, and the findings
        // are held in `found` so that writing them out comes after it.
        const auto start = std::chrono::steady_clock::now();
        Violations found[std::size(rules)];
        for (std::size_t r = 0; r < std::size(rules); ++r) found[r] = rules[r](path, parsed.module, text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        for (std::size_t r = 0; r < std::size(rules); ++r) {
            // Added before the test for the dump, so the totals are the same with and without an
            // output file.
            counts[r] += found[r].size();
            if (!dump.is_open()) continue;
            for (const Violation& v : found[r]) {
                // A finding without a detail still gets its last tab, followed by an empty field.
                dump << v.path << '\t' << v.line << '\t' << v.column << '\t' << v.code << '\t' << v.detail.value_or("")
                     << '\n';
            }
        }
        total += took.count();
        if (took.count() > slowest) {
            slowest = took.count();
            slowest_path = path;
        }
    }
    std::cout << files << " files checked, " << unparsed << " not parsed, " << total << " s in the rules\n"
              << "slowest: " << slowest << " s, " << slowest_path << "\n"
              << "findings KELD01..06:";
    for (const std::size_t c : counts) std::cout << ' ' << c;
    std::cout << '\n';
    // Only parsed files are counted, so a directory without usable sources fails instead of
    // passing with no rule run.
    EXPECT_GT(files, 0U);
    // The limit, in seconds, is for all the rules together on one file, not for the whole run.
    EXPECT_LT(slowest, 1.0) << slowest_path;
}

} // namespace
} // namespace kel::rules
