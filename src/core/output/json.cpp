// `--output-format json` and `json-lines`.
#include "core/output/json.h"

#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

Json edit_json(const TextEdit& edit) {
    Json object = Json::object();
    object["start_line"] = edit.start_line;
    object["start_column"] = edit.start_column;
    object["end_line"] = edit.end_line;
    object["end_column"] = edit.end_column;
    object["start_offset"] = edit.start;
    object["end_offset"] = edit.end;
    object["replacement"] = edit.replacement;
    return object;
}

} // namespace

Json finding_json(const Violation& finding, std::string_view path, const RuleInfo* rule) {
    Json object = Json::object();
    object["code"] = finding.code;
    object["message"] = finding.message;
    object["detail"] = finding.detail ? Json(*finding.detail) : Json(nullptr);
    object["path"] = lossy_utf8(path);
    object["line"] = finding.line;
    object["column"] = finding.column;
    object["end_line"] = end_line_of(finding);
    object["end_column"] = end_column_of(finding);
    object["fix_hint"] = rule != nullptr ? Json(rule->fix_hint) : Json(nullptr);
    if (finding.edits.empty()) {
        object["fix"] = nullptr;
    } else {
        Json edits = Json::array();
        for (const TextEdit& edit : finding.edits) edits.push_back(edit_json(edit));
        object["fix"] = std::move(edits);
    }
    object["docs"] = "kel docs " + std::string(finding.code);
    return object;
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_indented(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string write_json(std::span<const FileFindings> files, const OutputContext& context) {
    const std::vector<FindingRef> refs = in_report_order(files);
    if (refs.empty()) return "[]\n";
    // One finding a line inside the array: easy to read and to diff, and
    // still one JSON document.
    std::string out = "[\n";
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const Violation& finding = refs[i].finding();
        out += "  ";
        out += dump_json(finding_json(finding, refs[i].file->path, find_rule_info(context.rules, finding.code)));
        out += i + 1 < refs.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

std::string write_json_lines(std::span<const FileFindings> files, const OutputContext& context) {
    std::string out;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation& finding = ref.finding();
        out += dump_json(finding_json(finding, ref.file->path, find_rule_info(context.rules, finding.code)));
        out += '\n';
    }
    return out;
}

} // namespace kel::output
