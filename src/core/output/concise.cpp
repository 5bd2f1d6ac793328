// `--output-format concise`: one line per finding, the form that editors'
// error parsers and grep expect.
#include <fmt/format.h>

#include "core/output/output.h"
#include "core/output/style.h"
#include "core/text.h"

namespace kel::output {

std::string write_concise(std::span<const FileFindings> files, const OutputContext& context) {
    const Style style(context.color);
    std::string out;
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation& finding = ref.finding();
        out += style.bold(lossy_utf8(ref.file->path));
        out += fmt::format(":{}:{}: ", finding.line, finding.column);
        out += style.code(finding.code);
        out += ' ';
        out += finding.message;
        if (finding.detail) {
            out += ": `";
            out += *finding.detail;
            out += '`';
        }
        out += '\n';
    }
    return out;
}

} // namespace kel::output
