// `--output-format concise`: one line per finding, the form that editors'
// error parsers and grep expect.
#include <fmt/format.h>

#include "core/output/chunked.h"
#include "core/output/output.h"
#include "core/output/style.h"
#include "core/text.h"

namespace kel::output {

// Turns the findings of all files into `path:line:column: code message` lines, with the detail in
// backquotes after a colon when there is one. in_report_order settles the sequence, and
// ChunkedText hands the text to the sink between whole lines. The string version collects the same
// stream.
void stream_concise(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    const Style style(context.color);
    ChunkedText out(sink);
    const FileFindings* path_of = nullptr;
    std::string path;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation finding = ref.finding();
        // Files are told apart by address, so a path is decoded and styled once for a run of
        // findings from one file.
        if (ref.file != path_of) {
            path_of = ref.file;
            path = style.bold(lossy_utf8(ref.file->path));
        }
        out += path;
        out.text() += fmt::format(":{}:{}: ", finding.line, finding.column);
        out += style.code(finding.code);
        out += ' ';
        out += finding.message;
        if (finding.detail) {
            out += ": `";
            out += *finding.detail;
            out += '`';
        }
        out += '\n';
        out.piece_done();
    }
    out.finish();
}

std::string write_concise(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_concise, files, context);
}

} // namespace kel::output
