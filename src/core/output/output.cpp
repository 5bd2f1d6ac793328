/*
 * Chooses how a run's findings are written and gathers them until the end. make_collector looks
 * the format up in a table and gives its streamer to a collector; add_file then stores each file's
 * findings, and write passes them all to the streamer at once. Source text is not kept, so
 * whatever depends on it is worked out inside add_file. The other functions are helpers for the
 * formats: report order, rule lookup, path and end position.
 */
#include "core/output/output.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <utility>

#include "core/output/chunked.h"
#include "core/text.h"

namespace kel::output {
namespace {

// Where each line of `text` begins, as the front end's line index has them:
// lines end after "\n", after "\r\n" and after a "\r" that no "\n" follows.
std::vector<std::uint32_t> line_starts_of(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lone_return = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        if (text[i] == '\n' || lone_return) starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return starts;
}

// Line `line` (1-based) of `text` without its break, or "" past the end.
std::string_view line_text(std::string_view text, std::span<const std::uint32_t> starts, std::size_t line) {
    if (line == 0 || line > starts.size()) return {};
    const std::size_t begin = starts[line - 1];
    std::size_t end = line < starts.size() ? starts[line] : text.size();
    // The starts may come from the caller, and lines_of checks just the first and last of them, so
    // offsets out of range or out of order are caught here, before substr.
    if (begin > text.size() || end > text.size() || end < begin) return {};
    // Takes off one break of any kind: for "x\r\n" the end goes from 3 to 2 to 1.
    if (end > begin && text[end - 1] == '\n') --end;
    if (end > begin && text[end - 1] == '\r') --end;
    return text.substr(begin, end - begin);
}

// A format written whole, then handed on.
template <std::string (*write)(std::span<const FileFindings>, const OutputContext&)>
void write_whole(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink) {
    // With the writer as a template argument, each instance has the signature of the stream_*
    // functions and can be stored as a Streamer. The sink is not called for an empty text.
    const std::string text = write(files, context);
    if (!text.empty()) sink(text);
}

// Every format once: its name, how it is written (the full report through
// its own collector), and whether it needs each finding's fingerprint.
struct FormatEntry {
    std::string_view name;
    Format format;
    Streamer stream;
    bool keeps_fingerprints;
};
// The row order is the order format_names() gives. A null streamer makes make_collector fall
// through to the full report's collector.
constexpr FormatEntry kFormatTable[] = {
    {"full", Format::Full, nullptr, false},
    {"concise", Format::Concise, &stream_concise, false},
    {"json", Format::Json, &stream_json, false},
    {"json-lines", Format::JsonLines, &stream_json_lines, false},
    {"sarif", Format::Sarif, &stream_sarif, false},
    {"github", Format::Github, &stream_github, false},
    {"gitlab", Format::Gitlab, &stream_gitlab, true},
    {"junit", Format::Junit, &stream_junit, false},
};
// Built at compile time with static storage, so the span that format_names() returns stays valid.
constexpr auto kFormatNames = [] {
    std::array<std::string_view, std::size(kFormatTable)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kFormatTable[i].name;
    return names;
}();

// Keeps the findings of every file and hands them to one format at the end.
class StructuredCollector final : public OutputCollector {
public:
    StructuredCollector(Streamer stream, bool keep_fingerprints, const OutputContext& context)
        : stream_(stream), keep_fingerprints_(keep_fingerprints), context_(context) {}

    // Counts first, for one reservation and so that a file without findings leaves no entry; then
    // the lists are joined in the order given. The findings are moved out, so the caller's lists
    // must not be read for them afterwards.
    void add_file(std::string_view path, std::string_view text, std::span<Violations> finding_lists,
                  std::span<const std::uint32_t> line_starts) override {
        std::size_t found = 0;
        std::size_t detail_bytes = 0;
        for (const Violations& list : finding_lists) {
            found += list.size();
            for (const Violation& finding : list) detail_bytes += finding.detail ? finding.detail->size() : 0;
        }
        if (found == 0) return;
        FileFindings& file = files_.emplace_back();
        file.path = std::string(path);
        file.findings.reserve(found, detail_bytes);
        for (Violations& list : finding_lists) {
            for (Violation& finding : list) file.findings.push_back(std::move(finding));
        }
        count_ += found;
        // Has to come after the findings are stored, since both calls read them from `file`, and
        // before returning, while `text` is at hand.
        if (keep_fingerprints_) file.fingerprints = fingerprints_of(file.path, file.findings, lines_of(file, text, line_starts));
    }

    std::size_t count() const override { return count_; }

    void write(const TextSink& sink) const override { stream_(files_, context_, sink); }

private:
    // The line of each finding, as a view of `text`: the same view for
    // findings on the same line.
    static std::vector<std::string_view> lines_of(const FileFindings& file, std::string_view text,
                                                  std::span<const std::uint32_t> line_starts) {
        // Declared outside the branch because `line_starts` may come to view it and is read until
        // the loop below ends.
        std::vector<std::uint32_t> scanned;
        if (line_starts.empty() || line_starts.front() != 0 || line_starts.back() > text.size()) {
            scanned = line_starts_of(text);
            line_starts = scanned;
        }
        std::vector<std::string_view> lines;
        lines.reserve(file.findings.size());
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            lines.push_back(line_text(text, line_starts, file.findings.line(i)));
        }
        return lines;
    }

    Streamer stream_;
    bool keep_fingerprints_;
    // The copy still holds views of the rules, version and working directory, which must outlive
    // the collector.
    OutputContext context_;
    std::vector<FileFindings> files_;
    std::size_t count_ = 0;
};

} // namespace

std::string collected(Streamer stream, std::span<const FileFindings> files, const OutputContext& context) {
    std::string text;
    stream(files, context, [&text](std::string_view piece) { text += piece; });
    return text;
}

std::span<const std::string_view> format_names() { return kFormatNames; }

std::optional<Format> parse_format(std::string_view name) {
    for (const FormatEntry& entry : kFormatTable) {
        if (entry.name == name) return entry.format;
    }
    return std::nullopt;
}

// The result points into `files`, which must stay in place while the references are used.
std::vector<FindingRef> in_report_order(std::span<const FileFindings> files) {
    // Each finding's group (code and message) is found first, mostly by the
    // texts' addresses since they are static and come in runs; then the
    // few groups are sorted and the findings laid out group by group, in
    // collection order within each: the order a stable sort would give.
    struct Group {
        std::string_view code;
        std::string_view message;
        std::size_t count = 0;
        std::size_t next = 0; // where its next finding goes
    };
    std::vector<Group> groups;
    std::vector<std::uint32_t> group_of;
    std::size_t last = 0;
    const auto find_group = [&](std::string_view code, std::string_view message) {
        const auto same = [&](const Group& group) {
            return group.code.data() == code.data() && group.message.data() == message.data() &&
                   group.code.size() == code.size() && group.message.size() == message.size();
        };
        if (last < groups.size() && same(groups[last])) return last;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // Bytes are compared after addresses, so that equal texts stored at different
            // addresses share a group. As two groups they would compare equal in the sort below,
            // and collection order across them would be lost.
            if (same(groups[i]) || (groups[i].code == code && groups[i].message == message)) return last = i;
        }
        groups.push_back(Group{code, message});
        return last = groups.size() - 1;
    };
    std::size_t total = 0;
    for (const FileFindings& file : files) total += file.findings.size();
    group_of.reserve(total);
    for (const FileFindings& file : files) {
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            const std::size_t group = find_group(file.findings.code(i), file.findings.message(i));
            ++groups[group].count;
            // One entry a finding, in the order of this walk; the last loop must walk the files
            // the same way to match them up.
            group_of.push_back(static_cast<std::uint32_t>(group));
        }
    }
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groups[a].code != groups[b].code) return groups[a].code < groups[b].code;
        return groups[a].message < groups[b].message;
    });
    // Running sum of the counts in sorted order: groups of 2, 3 and 1 findings start at 0, 2 and
    // 5.
    std::size_t start = 0;
    for (const std::size_t group : order) {
        groups[group].next = start;
        start += groups[group].count;
    }
    std::vector<FindingRef> refs(total, FindingRef{nullptr, 0});
    std::size_t index = 0;
    for (const FileFindings& file : files) {
        // Each finding takes its group's next free place and moves it on by one, so a group
        // starting at 2 fills 2, 3, 4 in collection order.
        for (std::size_t i = 0; i < file.findings.size(); ++i) refs[groups[group_of[index++]].next++] = FindingRef{&file, i};
    }
    return refs;
}

const RuleInfo* find_rule_info(std::span<const RuleInfo> rules, std::string_view code) {
    for (const RuleInfo& rule : rules) {
        if (rule.code == code) return &rule;
    }
    return nullptr;
}

std::string repository_path(std::string_view path) {
    std::string text = lossy_utf8(path);
    // A view into `text`, hence the copy on return. Repeated prefixes all go: "././a" becomes "a",
    // while "../a" stays as it is.
    std::string_view rest = text;
    while (rest.starts_with("./")) rest.remove_prefix(2);
    return std::string(rest);
}

// An end line of 0 means that the end is not known.
std::size_t end_line_of(const Violation& finding) { return finding.end_line == 0 ? finding.line : finding.end_line; }

// A column of 0 falls back to the start column even when the end line is known.
std::size_t end_column_of(const Violation& finding) {
    return finding.end_line == 0 || finding.end_column == 0 ? finding.column : finding.end_column;
}

// `statistics` wins over `format`, which is then not looked at.
std::unique_ptr<OutputCollector> make_collector(Format format, bool statistics, const OutputContext& context) {
    if (statistics) return std::make_unique<StructuredCollector>(&write_whole<&write_statistics>, false, context);
    for (const FormatEntry& entry : kFormatTable) {
        if (entry.format != format || entry.stream == nullptr) continue;
        return std::make_unique<StructuredCollector>(entry.stream, entry.keeps_fingerprints, context);
    }
    // Reached for Format::Full, whose row has no streamer.
    return make_full_collector(context);
}

} // namespace kel::output
