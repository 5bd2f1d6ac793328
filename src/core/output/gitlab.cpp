// `--output-format gitlab`: a GitLab Code Quality report, a JSON array of
// issues whose fingerprints stay the same across runs and across edits
// elsewhere in the file.
#include <cstdint>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "core/output/json.h"
#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

// 64-bit FNV-1a over the pieces, each followed by a byte 0xff (which UTF-8
// never holds) so that the pieces' borders count.
std::uint64_t fnv1a(std::uint64_t hash, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        for (const char ch : piece) {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 0x100000001b3ULL;
        }
        hash ^= 0xff;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

// What a finding is, leaving out where in the file it is: the path, the
// code, the message, the detail, the trimmed text of its line, and which
// occurrence of all that it is in the file. Moving the line (an edit above
// it) keeps the fingerprint; editing the line or the finding changes it.
std::string finding_fingerprint(std::string_view path, const Violation& finding, std::string_view line,
                                std::size_t occurrence) {
    const std::string_view trimmed = trim_unicode_whitespace(line);
    const std::string number = std::to_string(occurrence);
    const std::string_view detail = finding.detail ? std::string_view(*finding.detail) : std::string_view{};
    const std::initializer_list<std::string_view> pieces = {path, finding.code, finding.message, detail, trimmed,
                                                            number};
    const std::uint64_t high = fnv1a(0xcbf29ce484222325ULL, pieces);
    const std::uint64_t low = fnv1a(0x84222325cbf29ce4ULL, pieces);
    return fmt::format("{:016x}{:016x}", high, low);
}

std::string write_gitlab(std::span<const FileFindings> files, const OutputContext& context) {
    // The occurrence number of each finding among the findings of its file
    // that share everything the fingerprint holds, in pipeline order.
    std::vector<std::vector<std::size_t>> occurrences(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const FileFindings& file = files[f];
        std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>, std::size_t>
            seen;
        occurrences[f].resize(file.findings.size());
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            const Violation& finding = file.findings[i];
            const std::string_view line = i < file.lines.size() ? std::string_view(file.lines[i]) : std::string_view{};
            const std::string_view detail = finding.detail ? std::string_view(*finding.detail) : std::string_view{};
            occurrences[f][i] = seen[{finding.code, finding.message, detail, trim_unicode_whitespace(line)}]++;
        }
    }

    Json issues = Json::array();
    for (const FindingRef& ref : in_report_order(files)) {
        const Violation& finding = ref.finding();
        const std::size_t file_index = static_cast<std::size_t>(ref.file - files.data());
        const std::string path = repository_path(ref.file->path);
        const std::string_view line =
            ref.index < ref.file->lines.size() ? std::string_view(ref.file->lines[ref.index]) : std::string_view{};
        std::string description = fmt::format("{} {}", finding.code, finding.message);
        if (finding.detail) description += fmt::format(": `{}`", *finding.detail);
        Json issue = Json::object();
        issue["description"] = std::move(description);
        issue["check_name"] = finding.code;
        issue["fingerprint"] = finding_fingerprint(path, finding, line, occurrences[file_index][ref.index]);
        issue["severity"] = "minor";
        Json lines = Json::object();
        lines["begin"] = finding.line;
        lines["end"] = end_line_of(finding);
        issue["location"] = Json{{"path", path}, {"lines", std::move(lines)}};
        issues.push_back(std::move(issue));
    }
    (void)context;
    return dump_json_indented(issues) + "\n";
}

} // namespace kel::output
