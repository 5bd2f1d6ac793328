// `--output-format gitlab`: a GitLab Code Quality report, a JSON array of
// issues whose fingerprints stay the same across runs and across edits
// elsewhere in the file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "core/output/chunked.h"
#include "core/output/json.h"
#include "core/output/output.h"
#include "core/text.h"

namespace kel::output {
namespace {

constexpr std::uint64_t kPrime = 0x100000001b3ULL;
constexpr std::uint64_t kHighSeed = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kLowSeed = 0x84222325cbf29ce4ULL;

// 64-bit FNV-1a over the pieces, each followed by a byte 0xff (which UTF-8
// never holds) so that the pieces' borders count.
std::uint64_t fnv1a(std::uint64_t hash, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        for (const char ch : piece) {
            hash ^= static_cast<unsigned char>(ch);
            hash *= kPrime;
        }
        hash ^= 0xff;
        hash *= kPrime;
    }
    return hash;
}

std::string fingerprint_text(std::uint64_t high, std::uint64_t low) { return fmt::format("{:016x}{:016x}", high, low); }

// FNV-1a over one piece (with its 0xff) from any state, for a piece hashed
// from many states: one line under findings that differ in code, message
// or detail. A step is h' = (h ^ b) * P, and h ^ b = h + d where d depends
// only on the low 8 bits of h; those bits of h' in turn depend only on
// those of h. So over the whole piece h_end = h * P^n + C(h mod 256), and
// h_end from a start s with the same low bits gives C: each of the 256
// classes of start costs one pass over the piece, and a start of a known
// class costs two multiplications.
class PieceHash {
public:
    explicit PieceHash(std::string_view piece) : piece_(piece) {
        std::uint64_t base = kPrime;
        for (std::size_t n = piece.size() + 1; n != 0; n >>= 1) {
            if ((n & 1) != 0) power_ *= base;
            base *= base;
        }
    }

    std::uint64_t from(std::uint64_t hash) {
        const auto low = static_cast<std::uint8_t>(hash);
        auto known = std::find_if(ends_.begin(), ends_.end(), [&](const auto& end) { return end.first == low; });
        if (known == ends_.end()) {
            ends_.emplace_back(low, fnv1a(low, {piece_}));
            known = ends_.end() - 1;
        }
        // h_end(hash) = h_end(low) + (hash - low) * P^n.
        return known->second + (hash - low) * power_;
    }

private:
    std::string_view piece_;
    std::uint64_t power_ = 1; // P^(size + 1)
    std::vector<std::pair<std::uint8_t, std::uint64_t>> ends_; // h_end from each start class met
};

// The fingerprints of one run's findings, worked out file by file: for
// every finding the hashes of all it shares with the findings alike (up
// to its occurrence number) and that number.
class Fingerprints {
public:
    explicit Fingerprints(std::span<const FileFindings> files) : files_(files), of_(files.size()) {
        for (std::size_t f = 0; f < files.size(); ++f) add_file(f);
    }

    std::string of(const FindingRef& ref) const {
        const auto file = static_cast<std::size_t>(ref.file - files_.data());
        const Finding& finding = of_[file][ref.index];
        const Hashes& hashes = hashes_[finding.alike];
        const std::string number = std::to_string(finding.occurrence);
        return fingerprint_text(fnv1a(hashes.high, {number}), fnv1a(hashes.low, {number}));
    }

private:
    struct Hashes {
        std::uint64_t high;
        std::uint64_t low;
    };
    struct Finding {
        std::uint32_t alike;      // into hashes_
        std::uint32_t occurrence; // among the file's findings alike, from 0
    };

    void add_file(std::size_t f) {
        const FileFindings& file = files_[f];
        const std::string path = repository_path(file.path);
        const Hashes start{fnv1a(kHighSeed, {path}), fnv1a(kLowSeed, {path})};
        // Lines alike once trimmed are one line here.
        std::unordered_map<std::string_view, std::uint32_t> line_ids;
        std::vector<std::uint32_t> id_of_text(file.lines.texts.size());
        std::vector<PieceHash> lines;
        for (std::size_t t = 0; t < file.lines.texts.size(); ++t) {
            const std::string_view trimmed = trim_unicode_whitespace(file.lines.texts[t]);
            const auto [it, added] = line_ids.try_emplace(trimmed, static_cast<std::uint32_t>(lines.size()));
            if (added) lines.emplace_back(trimmed);
            id_of_text[t] = it->second;
        }
        // A finding without a kept line counts as one on an empty line.
        const auto [empty, added] = line_ids.try_emplace(std::string_view{}, static_cast<std::uint32_t>(lines.size()));
        if (added) lines.emplace_back(std::string_view{});
        const std::uint32_t no_line = empty->second;

        struct Group {
            std::uint32_t alike;
            std::uint32_t count;
        };
        std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::uint32_t>, Group> groups;
        std::vector<Finding>& findings = of_[f];
        findings.resize(file.findings.size());
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            const Violation& finding = file.findings[i];
            const std::uint32_t line =
                i < file.lines.of.size() && file.lines.of[i] < id_of_text.size() ? id_of_text[file.lines.of[i]] : no_line;
            const std::string_view detail = finding.detail ? std::string_view(*finding.detail) : std::string_view{};
            const auto [it, added] = groups.try_emplace({finding.code, finding.message, detail, line},
                                                        Group{static_cast<std::uint32_t>(hashes_.size()), 0});
            if (added) {
                const Hashes before{fnv1a(start.high, {finding.code, finding.message, detail}),
                                    fnv1a(start.low, {finding.code, finding.message, detail})};
                hashes_.push_back(Hashes{lines[line].from(before.high), lines[line].from(before.low)});
            }
            findings[i] = Finding{it->second.alike, it->second.count++};
        }
    }

    std::span<const FileFindings> files_;
    std::vector<std::vector<Finding>> of_; // per file, per finding
    std::vector<Hashes> hashes_;
};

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
    return fingerprint_text(fnv1a(kHighSeed, pieces), fnv1a(kLowSeed, pieces));
}

// The issues are written one by one, each indented as it would be inside
// the whole array dumped at once.
void stream_gitlab(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    (void)context;
    const std::vector<FindingRef> refs = in_report_order(files);
    if (refs.empty()) {
        sink("[]\n");
        return;
    }
    const Fingerprints fingerprints(files);
    ChunkedText out(sink);
    out += "[\n";
    const FileFindings* path_of = nullptr;
    std::string path;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const FindingRef& ref = refs[i];
        const Violation& finding = ref.finding();
        if (ref.file != path_of) {
            path_of = ref.file;
            path = repository_path(ref.file->path);
        }
        std::string description = fmt::format("{} {}", finding.code, finding.message);
        if (finding.detail) description += fmt::format(": `{}`", *finding.detail);
        Json issue = Json::object();
        issue["description"] = std::move(description);
        issue["check_name"] = finding.code;
        issue["fingerprint"] = fingerprints.of(ref);
        issue["severity"] = "minor";
        Json lines = Json::object();
        lines["begin"] = finding.line;
        lines["end"] = end_line_of(finding);
        issue["location"] = Json{{"path", path}, {"lines", std::move(lines)}};
        // The library escapes every line break inside a string, so each
        // one in its text starts a line of the layout.
        const std::string text = dump_json_indented(issue);
        std::string& buffer = out.text();
        buffer += "  ";
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                buffer.append(text, start);
                break;
            }
            buffer.append(text, start, end + 1 - start);
            buffer += "  ";
            start = end + 1;
        }
        out += i + 1 < refs.size() ? ",\n" : "\n]\n";
        out.piece_done();
    }
    out.finish();
}

std::string write_gitlab(std::span<const FileFindings> files, const OutputContext& context) {
    return collected(&stream_gitlab, files, context);
}

} // namespace kel::output
