// The output formats of a lint run: each one function from the run's
// findings (and the rule catalogue) to bytes, and the collectors through
// which the run loop hands each checked file to the format it writes.
//
// A new format is a file here with its `stream_*` function (findings in,
// the output out in pieces through ChunkedText, chunked.h) and its
// `write_*` (the same as one text), its value in `Format`, its row in
// `kFormatTable` (output.cpp: name, writer, whether it needs the findings'
// fingerprints, made from their source lines), a golden file in tests/output/golden (KEL_UPDATE_GOLDEN=1 writes
// them) and an end-to-end case in tests/cli/cases on the every_rule
// fixture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "core/output/kept.h"
#include "core/report.h"
#include "core/violation.h"

namespace kel::output {

enum class Format { Full, Concise, Json, JsonLines, Sarif, Github, Gitlab, Junit };

// The names accepted by `--output-format`, in the order help lists them.
std::span<const std::string_view> format_names();
std::optional<Format> parse_format(std::string_view name);

// A finding's Code Quality fingerprint (the gitlab format): two hashes,
// written as 32 hexadecimal digits.
struct Fingerprint {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// One checked file's kept findings, in pipeline order.
struct FileFindings {
    std::string path; // as discovered: raw bytes, not yet repaired
    KeptFindings findings;
    // Each finding's fingerprint, worked out while the file's text was at
    // hand; empty when the collector was not asked for them (the findings'
    // lines then count as empty).
    std::vector<Fingerprint> fingerprints;
};

// What the formats need beside the findings.
struct OutputContext {
    std::span<const RuleInfo> rules;                 // catalogue order
    std::string_view tool_version;                   // "0.1.22"
    std::string_view working_directory;              // absolute; relative paths are below it
    bool color = false;                              // terminal colours (full, concise, statistics)
};

// A finding and the file it belongs to.
struct FindingRef {
    const FileFindings* file;
    std::size_t index; // into file->findings
    // Built anew on each call.
    Violation finding() const { return file->findings[index]; }
};

// Every finding in the order the full report lists them: by code, then by
// message (bytewise), then in collection order (files as checked, each
// file's findings in pipeline order).
std::vector<FindingRef> in_report_order(std::span<const FileFindings> files);

// The catalogue row with exactly this code, or nullptr.
const RuleInfo* find_rule_info(std::span<const RuleInfo> rules, std::string_view code);

// The path as a repository names it: bytes that are not UTF-8 replaced,
// without a leading "./".
std::string repository_path(std::string_view path);

// The finding's end, read as its start when unknown.
std::size_t end_line_of(const Violation& finding);
std::size_t end_column_of(const Violation& finding);

// The formats. Each `stream_*` hands its output to the sink in pieces of a
// few hundred KiB, never holding it whole; each `write_*` returns the same
// bytes as one text. An empty run gives each format's empty form ("" for
// the line formats, "[]\n" for json, a log with no results for sarif, and
// so on).
void stream_concise(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_json(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_json_lines(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_sarif(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_github(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_gitlab(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
void stream_junit(std::span<const FileFindings> files, const OutputContext& context, const TextSink& sink);
std::string write_concise(std::span<const FileFindings> files, const OutputContext& context);
std::string write_json(std::span<const FileFindings> files, const OutputContext& context);
std::string write_json_lines(std::span<const FileFindings> files, const OutputContext& context);
std::string write_sarif(std::span<const FileFindings> files, const OutputContext& context);
std::string write_github(std::span<const FileFindings> files, const OutputContext& context);
std::string write_gitlab(std::span<const FileFindings> files, const OutputContext& context);
std::string write_junit(std::span<const FileFindings> files, const OutputContext& context);
// The fingerprints of the findings of the file at `path` (as discovered),
// in finding order, `lines[i]` being the source line of finding i (valid
// UTF-8, without its break; all empty when `lines` is). Views of the same
// bytes are taken for the same line and read once.
std::vector<Fingerprint> fingerprints_of(std::string_view path, const KeptFindings& findings,
                                         std::span<const std::string_view> lines);
std::string fingerprint_text(const Fingerprint& fingerprint);
// The Code Quality fingerprint of a finding of the file at `path` whose
// source line is `line` (valid UTF-8), the `occurrence`-th (from 0) of the
// findings of that file alike in code, message, detail and trimmed line.
std::string finding_fingerprint(std::string_view path, const Violation& finding, std::string_view line,
                                std::size_t occurrence);
// `--statistics`: the summary table of the full report alone, the rules
// with an automatic fix marked; "" when there is no finding.
std::string write_statistics(std::span<const FileFindings> files, const OutputContext& context);

// Gathers a run's findings file by file and writes them in one format.
class OutputCollector {
public:
    virtual ~OutputCollector() = default;
    // One read file: its path as discovered, its text and its kept findings
    // (no lists for a file that failed to parse), which it may move from.
    // `line_starts` is as CheckedFile describes it, or empty.
    virtual void add_file(std::string_view path, std::string_view text, std::span<Violations> finding_lists,
                          std::span<const std::uint32_t> line_starts) = 0;
    // The number of findings added.
    virtual std::size_t count() const = 0;
    // Hands the output to `sink` once the last file is in.
    virtual void write(const TextSink& sink) const = 0;
};

// The full report, through ReportBuilder: nothing at all when there is no
// finding.
std::unique_ptr<OutputCollector> make_full_collector(const OutputContext& context);
// Any format, `--statistics` when `statistics` is set.
std::unique_ptr<OutputCollector> make_collector(Format format, bool statistics, const OutputContext& context);

} // namespace kel::output
