// Findings as JSON objects: the one conversion that the json and json-lines
// formats, and anything else that hands findings on as JSON, share.
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/language.h"
#include "core/violation.h"

namespace kel::output {

// Objects keep their keys in the order written.
using Json = nlohmann::ordered_json;

// One finding:
//   {"code", "message", "detail" (or null), "path", "line", "column",
//    "end_line", "end_column", "fix_hint", "fix" (or null), "docs"}
// `path` is the file's path as discovered (bytes that are not UTF-8
// replaced); lines and columns are 1-based, columns counted in characters,
// the end exclusive (the start when the finding's end is not known).
// `fix` lists the finding's text edits, each {"start_line", "start_column",
// "end_line", "end_column", "start_offset", "end_offset", "replacement"}
// (offsets in bytes into the checked text), or is null when it has none.
// `docs` is the command that prints the rule's page. `rule` may be null
// (a code outside the catalogue): `fix_hint` is then null.
Json finding_json(const Violation& finding, std::string_view path, const RuleInfo* rule);

// Writes finding_json(finding, path, rule) on one line, as dump_json would,
// for many findings in a row: the texts that findings share (a path, a
// rule's code, message and hint) are escaped once, not once a finding.
class FindingJsonWriter {
public:
    void append(std::string& out, const Violation& finding, std::string_view path, const RuleInfo* rule);

private:
    // The escaped texts of one code and message.
    struct Rule {
        std::string_view code;
        std::string_view message;
        std::string head;   // {"code":...,"message":...,"detail":
        std::string hint;   // ,"fix_hint":...,"fix":
        std::string docs;   // ,"docs":...}
    };
    const Rule& rule_texts(const Violation& finding, const RuleInfo* rule);

    std::vector<Rule> rules_;
    std::size_t last_rule_ = 0;
    std::string path_;         // the last path, as given
    std::string escaped_path_; // ,"path":... for it
    bool has_path_ = false;
};

// A JSON value as text on one line, never failing: text that is not UTF-8
// is written with replacement characters.
std::string dump_json(const Json& value);
// The same, indented by two spaces per level.
std::string dump_json_indented(const Json& value);

} // namespace kel::output
