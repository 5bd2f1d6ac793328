// Test-only driver: runs one or more rules directly on files and prints
// their raw findings, before suppression and selection, one per line as
// "path:line:column: CODE message [detail]". Files that do not parse are
// skipped silently. File paths are read from the arguments after the codes,
// or one per line from standard input when the only path is "-".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "python/rules/keld01_bare_classes.h"
#include "python/rules/keld02_private_ordering.h"
#include "python/rules/keld03_ordering_dependencies.h"
#include "python/rules/keld06_returns_dicts.h"
#include "python/rules/kelf03_string_continuation.h"
#include "python/rules/keln01_imports_aliases.h"
#include "python/rules/keln02_privacy_only_functions.h"
#include "python/rules/keln04_action_names.h"
#include "python/rules/kelt01_mock_library.h"
#include "python/rules/kelt02_raises_match.h"
#include "python/rules/kelt03_test_conditionals.h"
#include "python/rules/kelt04_mock_assertions.h"
#include "python/rules/util/modules.h"
#include "python/syntax/parser.h"

using namespace kel;

namespace {

// Maps a code to its rule and runs it on one parsed file. KELF03 receives the whole parse result
// where the others that use the tree need only the module, and KELN04 alone uses `verbs`.
Violations run_rule(const std::string& code, const std::string& path, const py::ParseResult& parse,
                    const std::string& text, const std::vector<std::string>& verbs) {
    const py::Module& m = parse.module;
    if (code == "KELD01") return rules::check_bare_classes(path, m, text);
    if (code == "KELD02") return rules::check_ordering(path, m, text);
    if (code == "KELD03") return rules::check_dependency_ordering(path, m, text);
    if (code == "KELD06") return rules::check_dict_returns(path, m, text);
    if (code == "KELF03") return rules::check_string_continuation(path, parse, text);
    if (code == "KELN01") return rules::check_imports(path, m, text);
    if (code == "KELN02") return rules::check_privacy(path, m, text);
    if (code == "KELN04") return rules::check_action_names(path, m, text, verbs);
    if (code == "KELT01") return rules::check_mock_library(path, m, text);
    if (code == "KELT02") return rules::check_raises_match(path, m, text);
    if (code == "KELT03") return rules::check_test_conditionals(path, m, text);
    if (code == "KELT04") return rules::check_mock_assertions(path, m, text);
    // Stands for both size rules: the path picks one, so a file gets KELS01 or KELS02 but not
    // both. The limits are fixed here and no configuration is read.
    if (code == "KELS") {
        if (rules::is_test_module(path))
            return rules::check_line_limit(path, text, 2000, "KELS02", "Test module exceeds the line limit");
        return rules::check_line_limit(path, text, 500, "KELS01", "Module exceeds the line limit");
    }
    // Codes are not checked up front, so this is reached only once a file has parsed. It ends the
    // whole run with status 2, as wrong usage does.
    std::fprintf(stderr, "unknown code %s\n", code.c_str());
    std::exit(2);
}

// Keeps a finding on one output line even if its detail spans several. The backslash is doubled as
// well, so a real line break, written as "\n", stays distinct from a backslash followed by "n" in
// the detail, which becomes "\\n".
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rule_dump CODE[,CODE...] [--verbs a,b] FILE... | -\n");
        return 2;
    }
    std::vector<std::string> codes;
    std::stringstream list(argv[1]);
    // An empty item, as in "KELD01,,KELD02", is kept as a code and ends in the unknown code
    // branch; a trailing comma adds nothing.
    for (std::string c; std::getline(list, c, ',');) codes.push_back(c);
    int first = 2;
    std::vector<std::string> verbs;
    // The option is recognised only directly after the codes. As the last argument it has no list
    // to read and is taken as a file path.
    if (std::string(argv[first]) == "--verbs" && first + 1 < argc) {
        std::stringstream vs(argv[first + 1]);
        for (std::string v; std::getline(vs, v, ',');) verbs.push_back(v);
        first += 2;
    }
    std::vector<std::string> paths;
    // The bound is checked again because skipping the option and its list may leave no arguments.
    // The path list is then empty and the run prints nothing.
    if (first < argc && std::string(argv[first]) == "-") {
        for (std::string p; std::getline(std::cin, p);)
            if (!p.empty()) paths.push_back(p);
    } else {
        for (int i = first; i < argc; ++i) paths.push_back(argv[i]);
    }
    std::string out;
    for (const std::string& path : paths) {
        // Binary mode keeps "\r\n" as it is on platforms that would translate it, which matters to
        // rules that look at line endings.
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const py::ParseResult parse = py::parse_module(text);
        if (!parse.ok()) {
            // This goes to standard error, so standard output holds nothing but findings.
            std::fprintf(stderr, "%s: PARSE-ERROR\n", path.c_str());
            continue;
        }
        // Findings are grouped by file, then by code in the order given on the command line.
        for (const std::string& code : codes) {
            for (const Violation& v : run_rule(code, path, parse, text, verbs)) {
                out += std::string(v.path) + ":" + std::to_string(v.line) + ":" + std::to_string(v.column) + ": " +
                       std::string(v.code) + " " + std::string(v.message);
                if (v.detail) out += " [" + escape(*v.detail) + "]";
                out += "\n";
            }
        }
        // Writes in batches of a little over 1 MiB (1u << 20 is 1048576 bytes). The size is tested
        // between files, so one file's findings may push the buffer well past that.
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes what is left since the last batch; for a small run that is the entire output.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
