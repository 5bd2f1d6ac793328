// `--output-format github`: GitHub Actions workflow commands, one
// `::warning` line per finding, which the runner turns into annotations.
#include <fmt/format.h>

#include "core/output/output.h"

namespace kel::output {
namespace {

// The workflow-command encoding of a message ("%", CR and LF), and of a
// property value, where ":" and "," also end the value.
std::string escape(std::string_view text, bool property) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        if (ch == '%' || ch == '\r' || ch == '\n' || (property && (ch == ':' || ch == ','))) {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(ch));
        } else {
            out += ch;
        }
    }
    return out;
}

std::string escape_data(std::string_view text) { return escape(text, false); }
std::string escape_property(std::string_view text) { return escape(text, true); }

} // namespace

std::string write_github(std::span<const FileFindings> files, const OutputContext& context) {
    std::string out;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation& finding = ref.finding();
        out += fmt::format("::warning title={},file={},line={}", escape_property(finding.code),
                           escape_property(repository_path(ref.file->path)), finding.line);
        if (finding.column != 0) out += fmt::format(",col={}", finding.column);
        out += fmt::format(",endLine={}", end_line_of(finding));
        if (finding.column != 0) out += fmt::format(",endColumn={}", end_column_of(finding));
        std::string message(finding.message);
        if (finding.detail) message += fmt::format(": `{}`", *finding.detail);
        if (const RuleInfo* rule = find_rule_info(context.rules, finding.code)) {
            message += fmt::format("\nFix: {}.", rule->fix_hint);
        }
        out += "::";
        out += escape_data(message);
        out += '\n';
    }
    return out;
}

} // namespace kel::output
