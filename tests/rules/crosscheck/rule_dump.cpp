// Test-only corpus driver: runs rules directly on files and prints their raw
// findings, before suppression and selection, one per line in the format
// of finding_dump.h. Built as kel_rule_dump.
//
//   kel_rule_dump CODES [--verbs a,b] [--fix-out DIR] FILE... | -
//
// CODES is a comma-separated list of codes or code prefixes ("ALL", "KELD",
// "KELF01,KELN03"), each run in registry order. Paths come from the
// arguments, or one per line from standard input when the only path is
// "-". A file that does not parse is named on standard error as
// "path: PARSE-ERROR". With --fix-out, every file whose comment realignment
// changes its text gets the new text written to DIR/<path without its
// leading slash>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "python/rules/context.h"
#include "python/rules/kelf05_comments_align.h"
#include "python/rules/registry.h"
#include "python/syntax/parser.h"
#include "rules/crosscheck/finding_dump.h"

using namespace kel;

namespace {

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, ',');) parts.push_back(part);
    return parts;
}

// The rules whose codes start with one of `codes`, in registry order; exits
// on a code that names none.
std::vector<const rules::RuleDescriptor*> selected_rules(const std::vector<std::string>& codes) {
    std::vector<const rules::RuleDescriptor*> selected;
    for (const std::string& code : codes) {
        bool known = false;
        for (const rules::RuleDescriptor* rule : rules::all_rules()) {
            if (code != "ALL" && !rule->code.starts_with(code)) continue;
            known = true;
            selected.push_back(rule);
        }
        if (!known) {
            std::fprintf(stderr, "unknown code %s\n", code.c_str());
            std::exit(2);
        }
    }
    return selected;
}

void write_realigned(const std::filesystem::path& out_dir, const std::string& path, const std::string& text) {
    const std::string fixed = rules::fix_comment_alignment(text);
    if (fixed == text) return;
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const std::filesystem::path dest = out_dir / relative;
    std::filesystem::create_directories(dest.parent_path());
    std::ofstream(dest, std::ios::binary) << fixed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kel_rule_dump CODES [--verbs a,b] [--fix-out DIR] FILE... | -\n");
        return 2;
    }
    const std::vector<const rules::RuleDescriptor*> selected = selected_rules(split_list(argv[1]));
    int first = 2;
    std::vector<std::string> verbs;
    std::filesystem::path fix_out;
    while (first + 1 < argc && std::string(argv[first]).starts_with("--")) {
        const std::string option = argv[first];
        if (option == "--verbs") {
            verbs = split_list(argv[first + 1]);
        } else if (option == "--fix-out") {
            fix_out = argv[first + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
        first += 2;
    }
    std::vector<std::string> paths;
    if (first < argc && std::string(argv[first]) == "-") {
        for (std::string p; std::getline(std::cin, p);) {
            if (!p.empty()) paths.push_back(p);
        }
    } else {
        for (int i = first; i < argc; ++i) paths.push_back(argv[i]);
    }
    const rules::FileSettings settings{verbs, 500, 2000};
    std::string out;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const py::ParseResult parse = py::parse_module(text);
        if (!parse.ok()) {
            std::fprintf(stderr, "%s: PARSE-ERROR\n", path.c_str());
            continue;
        }
        rules::RuleContext context(path, text, parse, settings);
        for (const rules::RuleDescriptor* rule : selected) {
            for (const Violation& v : rule->check(context)) out += testing::dump_line(v);
        }
        if (!fix_out.empty()) write_realigned(fix_out, path, text);
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
