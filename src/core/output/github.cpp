// `--output-format github`: GitHub Actions workflow commands, one
// `::warning` line per finding, which the runner turns into annotations.
#include <fmt/format.h>

#include "core/output/chunked.h"
#include "core/output/output.h"

namespace kel::output {
namespace {

// The workflow-command encoding of a message ("%", CR and LF), and of a
// property value, where ":" and "," also end the value.
std::string escape(std::string_view text, bool property) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // As a property "a:b,c%" becomes "a%3Ab%2Cc%25"; as data only the percent sign changes,
        // giving "a:b,c%25".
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

void stream_github(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    ChunkedText out(sink);
    const FileFindings* path_of = nullptr;
    std::string path;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation finding = ref.finding();
        if (ref.file != path_of) {
            path_of = ref.file;
            // Escaped once for each run of findings from one file, and reused in their file=
            // properties.
            path = escape_property(repository_path(ref.file->path));
        }
        std::string& text = out.text();
        text += fmt::format("::warning title={},file={},line={}", escape_property(finding.code), path, finding.line);
        // Column 0 means there is no column to show, so both col and endColumn are left out and
        // the annotation covers lines only.
        if (finding.column != 0) text += fmt::format(",col={}", finding.column);
        text += fmt::format(",endLine={}", end_line_of(finding));
        if (finding.column != 0) text += fmt::format(",endColumn={}", end_column_of(finding));
        std::string message(finding.message);
        if (finding.detail) message += fmt::format(": `{}`", *finding.detail);
        // A code that the rules in the context do not list still gets its warning, just without
        // the hint.
        if (const RuleInfo* rule = find_rule_info(context.rules, finding.code)) {
            message += fmt::format("\nFix: {}.", rule->fix_hint);
        }
        text += "::";
        // Escaping waits until the message is complete: the newline before "Fix:" and those inside
        // the detail become %0A, which keeps the command on one line. Escaping the parts earlier
        // as well would turn their "%" into "%25" twice.
        text += escape_data(message);
        text += '\n';
        out.piece_done();
    }
    out.finish();
}

std::string write_github(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_github, files, context);
}

} // namespace kel::output
