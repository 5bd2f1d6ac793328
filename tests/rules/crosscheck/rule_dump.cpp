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

#include "python/rules/context.h"
#include "python/rules/registry.h"
#include "python/syntax/parser.h"

using namespace kel;

namespace {

// The findings of every registered rule whose code starts with `code`
// ("KELS" runs both size rules), in registry order.
Violations run_rule(const std::string& code, const std::string& path, const py::ParseResult& parse,
                    const std::string& text, const std::vector<std::string>& verbs) {
    const rules::FileSettings settings{verbs, 500, 2000};
    rules::RuleContext context(path, text, parse, settings);
    Violations found;
    bool known = false;
    for (const rules::RuleDescriptor* rule : rules::all_rules()) {
        if (!rule->code.starts_with(code)) continue;
        known = true;
        for (Violation& v : rule->check(context)) found.push_back(std::move(v));
    }
    if (!known) {
        std::fprintf(stderr, "unknown code %s\n", code.c_str());
        std::exit(2);
    }
    return found;
}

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
    for (std::string c; std::getline(list, c, ',');) codes.push_back(c);
    int first = 2;
    std::vector<std::string> verbs;
    if (std::string(argv[first]) == "--verbs" && first + 1 < argc) {
        std::stringstream vs(argv[first + 1]);
        for (std::string v; std::getline(vs, v, ',');) verbs.push_back(v);
        first += 2;
    }
    std::vector<std::string> paths;
    if (first < argc && std::string(argv[first]) == "-") {
        for (std::string p; std::getline(std::cin, p);)
            if (!p.empty()) paths.push_back(p);
    } else {
        for (int i = first; i < argc; ++i) paths.push_back(argv[i]);
    }
    std::string out;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const py::ParseResult parse = py::parse_module(text);
        if (!parse.ok()) {
            std::fprintf(stderr, "%s: PARSE-ERROR\n", path.c_str());
            continue;
        }
        for (const std::string& code : codes) {
            for (const Violation& v : run_rule(code, path, parse, text, verbs)) {
                out += std::string(v.path) + ":" + std::to_string(v.line) + ":" + std::to_string(v.column) + ": " +
                       std::string(v.code) + " " + std::string(v.message);
                if (v.detail) out += " [" + escape(*v.detail) + "]";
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
