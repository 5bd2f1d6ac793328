// `--output-format sarif`: a SARIF 2.1.0 log with one run, the rule
// catalogue as the tool's rules and a result per finding.
#include <optional>

#include <fmt/format.h>

#include "core/output/chunked.h"
#include "core/output/json.h"
#include "core/output/output.h"
#include "core/output/uri.h"

namespace kel::output {
namespace {

// Ties relative locations to the working directory: artifact_location refers to this name and
// stream_sarif defines it under `originalUriBaseIds`, so both must use the same string.
constexpr std::string_view kBaseId = "SRCROOT";

Json rule_json(const RuleInfo& rule) {
    Json object = Json::object();
    object["id"] = rule.code;
    object["shortDescription"] = Json{{"text", rule.summary}};
    object["fullDescription"] = Json{{"text", rule.rationale}};
    if (!rule.doc.empty()) object["help"] = Json{{"text", rule.doc}, {"markdown", rule.doc}};
    object["defaultConfiguration"] = Json{{"level", "warning"}, {"enabled", rule.default_on}};
    object["properties"] = Json{{"fixable", rule.fixable}};
    return object;
}

// Relative paths are given against the working directory, absolute ones as
// file URIs.
Json artifact_location(std::string_view path) {
    if (path.starts_with('/')) return Json{{"uri", file_uri(path)}};
    return Json{{"uri", path_uri_reference(path)}, {"uriBaseId", kBaseId}};
}

Json region_json(std::size_t line, std::size_t column, std::size_t end_line, std::size_t end_column) {
    Json region = Json::object();
    region["startLine"] = line == 0 ? 1 : line;
    if (column != 0) region["startColumn"] = column;
    if (end_line >= line && end_line != 0) region["endLine"] = end_line;
    if (column != 0 && end_column != 0) region["endColumn"] = end_column;
    return region;
}

// A message "unused name" with the detail "x" reads "unused name: `x`"; without a detail the
// message stands alone.
std::string message_text(const Violation& finding) {
    if (!finding.detail) return std::string(finding.message);
    return fmt::format("{}: `{}`", finding.message, *finding.detail);
}

// All edits of a finding become replacements in one change of one file, so that a consumer applies
// them together as a single fix.
Json fix_json(const Violation& finding, std::string_view path, const RuleInfo* rule) {
    Json replacements = Json::array();
    for (const TextEdit& edit : finding.edits) {
        replacements.push_back(Json{
            {"deletedRegion", region_json(edit.start_line, edit.start_column, edit.end_line, edit.end_column)},
            {"insertedContent", Json{{"text", edit.replacement}}},
        });
    }
    Json fix = Json::object();
    // A code that the catalogue lacks has no hint, and its fix goes without a description. The
    // full stop is added here, so hints are expected to come without one.
    if (rule != nullptr) fix["description"] = Json{{"text", fmt::format("{}.", rule->fix_hint)}};
    fix["artifactChanges"] = Json::array({Json{{"artifactLocation", artifact_location(path)},
                                               {"replacements", std::move(replacements)}}});
    return fix;
}

// Writes the results, one a line, with what findings share (a file's
// location, a rule's index) worked out once.
class ResultWriter {
public:
    // Only a reference is kept: the context must outlive the writer.
    explicit ResultWriter(const OutputContext& context) : context_(context) {}

    Json result(const Violation& finding, std::string_view path) {
        Json result = Json::object();
        result["ruleId"] = finding.code;
        if (const std::optional<std::size_t> index = rule_index(finding.code)) result["ruleIndex"] = *index;
        result["level"] = "warning";
        result["message"] = Json{{"text", message_text(finding)}};
        // The null check matters on the first call: path_ starts out empty, so an empty path would
        // compare equal to it and the location would never be computed.
        if (path != path_ || location_.is_null()) {
            path_.assign(path);
            location_ = artifact_location(path);
        }
        Json physical = Json::object();
        // Copied rather than moved, since the next finding of the same path uses location_ again.
        physical["artifactLocation"] = location_;
        physical["region"] = region_json(finding.line, finding.column, end_line_of(finding), end_column_of(finding));
        result["locations"] = Json::array({Json{{"physicalLocation", std::move(physical)}}});
        if (!finding.edits.empty()) {
            result["fixes"] = Json::array({fix_json(finding, path, find_rule_info(context_.rules, finding.code))});
        }
        return result;
    }

private:
    // The index is the rule's position in context.rules, which is also its position in the `rules`
    // array that stream_sarif writes. A code without a rule gives no index, and that miss is
    // remembered like a hit.
    std::optional<std::size_t> rule_index(std::string_view code) {
        if (last_code_ == code) return last_index_;
        last_code_ = code;
        last_index_.reset();
        // The scan doesn't stop at a match, so if two rules shared a code the later one's index
        // would be kept.
        for (std::size_t i = 0; i < context_.rules.size(); ++i) {
            if (context_.rules[i].code == code) last_index_ = i;
        }
        return last_index_;
    }

    const OutputContext& context_;
    std::string path_;
    Json location_;
    // A view, not a copy: the text of the last code looked up has to stay alive until the next
    // lookup.
    std::string_view last_code_;
    std::optional<std::size_t> last_index_;
};

} // namespace

void stream_sarif(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    Json rules = Json::array();
    // Keeps the catalogue's order without skipping a rule, because each result's `ruleIndex`
    // counts into this array.
    for (const RuleInfo& rule : context.rules) rules.push_back(rule_json(rule));
    Json driver = Json::object();
    driver["name"] = "kel";
    driver["version"] = context.tool_version;
    driver["rules"] = std::move(rules);

    // The log's values written by the library, the tool and its rules
    // indented; the results one a line inside their array, so that a large
    // run is written quickly and still reads (and diffs) result by result.
    ChunkedText out(sink);
    out += "{\"$schema\":";
    out += dump_json("https://json.schemastore.org/sarif-2.1.0.json");
    out += ",\"version\":\"2.1.0\",\"runs\":[{\"tool\":";
    out += dump_json_indented(Json{{"driver", std::move(driver)}});
    if (!context.working_directory.empty()) {
        out += ",\"originalUriBaseIds\":";
        // The directory's URI ends with "/", without which resolving a relative path against it
        // would replace its last segment.
        out += dump_json(Json{{kBaseId, Json{{"uri", directory_file_uri(context.working_directory)}}}});
    }
    // Tells readers that columns count code points rather than UTF-16 units; the columns of
    // findings and edits have to be in that unit.
    out += ",\"columnKind\":\"unicodeCodePoints\",\"results\":[";
    ResultWriter writer(context);
    const std::vector<FindingRef> refs = in_report_order(files);
    for (std::size_t i = 0; i < refs.size(); ++i) {
        // The separator goes before each result, so that no comma trails the last one.
        out += i == 0 ? "\n" : ",\n";
        out += dump_json(writer.result(refs[i].finding(), refs[i].file->path));
        out.piece_done();
    }
    // Closes the results, the run, the list of runs and the log. With no findings the array closes
    // at once, as `[]`.
    out += refs.empty() ? "]}]}\n" : "\n]}]}\n";
    out.finish();
}

std::string write_sarif(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_sarif, files, context);
}

} // namespace kel::output
