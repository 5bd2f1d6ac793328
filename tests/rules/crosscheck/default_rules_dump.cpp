// Test-only driver: runs the layout, naming and design rules that are on by
// default (and the comment shape rule) directly on files and prints their
// raw findings, before suppression and selection, one per line as
// "path:line:column: CODE message [detail]". Files that do not parse are
// skipped silently. Paths come from the arguments after the codes, or one
// per line from standard input when the only path is "-".
//
// With the code "FIX" it writes, for every file whose comment realignment
// changes the text, the new text to OUT/<path without its leading slash>,
// where OUT is the value of the environment variable KEL_FIX_OUT.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "python/rules/keld04_returns_tuples.h"
#include "python/rules/keld05_empty_string_sentinels.h"
#include "python/rules/kelf01_newlines_blocks.h"
#include "python/rules/kelf02_newlines_returns.h"
#include "python/rules/kelf04_comments_prefix.h"
#include "python/rules/kelf05_comments_align.h"
#include "python/rules/keln03_variable_naming.h"
#include "python/syntax/parser.h"

using namespace kel;

namespace {

Violations run_rule(const std::string& code, const std::string& path, const py::ParseResult& parse,
                    const std::string& text) {
    const py::Module& m = parse.module;
    if (code == "KELF04") return rules::check_comment_shape(path, parse, text);
    if (code == "KELF05") return rules::check_comment_alignment(path, parse, text);
    if (code == "KELF01") return rules::check_blank_after_block(path, m, text);
    if (code == "KELF02") return rules::check_blank_before_return(path, m, text);
    if (code == "KELN03") return rules::check_naming(path, m, text);
    if (code == "KELD04") return rules::check_tuple_returns(path, m, text);
    if (code == "KELD05") return rules::check_empty_string(path, m, text);
    std::fprintf(stderr, "unknown code %s\n", code.c_str());
    std::exit(2);
}

void write_fix(const std::string& path, const std::string& text) {
    const char* out = std::getenv("KEL_FIX_OUT");
    if (!out) return;
    const std::string fixed = rules::fix_comment_alignment(text);
    if (fixed == text) return;
    std::string rel = path;
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    const std::filesystem::path dest = std::filesystem::path(out) / rel;
    std::filesystem::create_directories(dest.parent_path());
    std::ofstream(dest, std::ios::binary) << fixed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: default_rules_dump CODE[,CODE...] FILE... | -\n");
        return 2;
    }
    std::vector<std::string> codes;
    std::stringstream list(argv[1]);
    for (std::string c; std::getline(list, c, ',');) codes.push_back(c);
    std::vector<std::string> paths;
    if (std::string(argv[2]) == "-") {
        for (std::string p; std::getline(std::cin, p);)
            if (!p.empty()) paths.push_back(p);
    } else {
        for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
    }
    std::string out;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const py::ParseResult parse = py::parse_module(text);
        if (!parse.ok()) continue;
        for (const std::string& code : codes) {
            if (code == "FIX") {
                write_fix(path, text);
                continue;
            }
            for (const Violation& v : run_rule(code, path, parse, text)) {
                out += std::string(v.path) + ":" + std::to_string(v.line) + ":" + std::to_string(v.column) + ": " +
                       std::string(v.code) + " " + std::string(v.message);
                if (v.detail) out += " [" + *v.detail + "]";
                out += "\n";
            }
        }
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
