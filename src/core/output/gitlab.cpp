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

// Two views of the same bytes, as the collector takes them for findings on
// one line.
struct SameBytes {
    std::size_t operator()(std::string_view text) const {
        return std::hash<const void*>()(text.data()) ^ (text.size() * 0x9e3779b97f4a7c15ULL);
    }
    bool operator()(std::string_view a, std::string_view b) const {
        return a.data() == b.data() && a.size() == b.size();
    }
};

} // namespace

std::string fingerprint_text(const Fingerprint& fingerprint) {
    return fmt::format("{:016x}{:016x}", fingerprint.high, fingerprint.low);
}

// Findings alike in code, message, detail and trimmed line share their
// hashes up to the occurrence number; each line is read once to find the
// lines alike once trimmed, and hashed from each state class at most once.
std::vector<Fingerprint> fingerprints_of(std::string_view path, const KeptFindings& findings,
                                         std::span<const std::string_view> lines) {
    const std::string shown = repository_path(path);
    const Fingerprint start{fnv1a(kHighSeed, {shown}), fnv1a(kLowSeed, {shown})};
    std::unordered_map<std::string_view, std::uint32_t, SameBytes, SameBytes> views;
    std::unordered_map<std::string_view, std::uint32_t> trimmed_lines;
    std::vector<PieceHash> pieces;
    const auto line_id = [&](std::string_view line) {
        const auto [view, added] = views.try_emplace(line, 0);
        if (!added) return view->second;
        const std::string_view trimmed = trim_unicode_whitespace(line);
        const auto [same, new_line] = trimmed_lines.try_emplace(trimmed, static_cast<std::uint32_t>(pieces.size()));
        if (new_line) pieces.emplace_back(trimmed);
        return view->second = same->second;
    };

    struct Group {
        Fingerprint before_number;
        std::size_t count;
    };
    std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::uint32_t>, Group> groups;
    std::vector<Fingerprint> out;
    out.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const std::string_view code = findings.code(i);
        const std::string_view message = findings.message(i);
        const std::string_view detail = findings.detail(i).value_or(std::string_view{});
        const std::uint32_t line = line_id(i < lines.size() ? lines[i] : std::string_view{});
        auto [group, added] = groups.try_emplace({code, message, detail, line}, Group{{}, 0});
        if (added) {
            group->second.before_number = Fingerprint{pieces[line].from(fnv1a(start.high, {code, message, detail})),
                                                      pieces[line].from(fnv1a(start.low, {code, message, detail}))};
        }
        const std::string number = std::to_string(group->second.count++);
        out.push_back(Fingerprint{fnv1a(group->second.before_number.high, {number}),
                                  fnv1a(group->second.before_number.low, {number})});
    }
    return out;
}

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
    return fingerprint_text(Fingerprint{fnv1a(kHighSeed, pieces), fnv1a(kLowSeed, pieces)});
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
    // The files whose fingerprints were not kept: their lines count as empty.
    std::vector<std::vector<Fingerprint>> worked_out(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (files[f].fingerprints.size() != files[f].findings.size()) {
            worked_out[f] = fingerprints_of(files[f].path, files[f].findings, {});
        }
    }
    ChunkedText out(sink);
    out += "[\n";
    const FileFindings* path_of = nullptr;
    std::string path;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const FindingRef& ref = refs[i];
        const Violation finding = ref.finding();
        if (ref.file != path_of) {
            path_of = ref.file;
            path = repository_path(ref.file->path);
        }
        std::string description = fmt::format("{} {}", finding.code, finding.message);
        if (finding.detail) description += fmt::format(": `{}`", *finding.detail);
        Json issue = Json::object();
        issue["description"] = std::move(description);
        issue["check_name"] = finding.code;
        const auto file = static_cast<std::size_t>(ref.file - files.data());
        const std::vector<Fingerprint>& prints = worked_out[file].empty() ? ref.file->fingerprints : worked_out[file];
        issue["fingerprint"] = fingerprint_text(prints[ref.index]);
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
