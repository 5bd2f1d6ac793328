// `--output-format github`: GitHub Actions workflow commands, one
// `::warning` line per finding, which the runner turns into annotations.
#include <fmt/format.h>

#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

// The workflow-command encoding of a message: "%", CR and LF.
std::string escape_data(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '%': out += "%25"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += ch;
        }
    }
    return out;
}

// The same for a property value, where ":" and "," also end the value.
std::string escape_property(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '%': out += "%25"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case ':': out += "%3A"; break;
        case ',': out += "%2C"; break;
        default: out += ch;
        }
    }
    return out;
}

} // namespace

std::string write_github(std::span<const FileFindings> files, const OutputContext& context) {
    std::string out;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation& finding = ref.finding();
        out += fmt::format("::warning title={},file={},line={}", escape_property(finding.code),
                           escape_property(lossy_utf8(ref.file->path)), finding.line);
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
