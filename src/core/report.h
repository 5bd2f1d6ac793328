// The lint report and the `docs` output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/language.h"
#include "core/violation.h"

namespace kel {

// File path -> source text, for the excerpts of the report.
using SourceMap = std::unordered_map<std::string, std::string>;

// The findings' codes, sorted bytewise, without duplicates.
std::vector<std::string_view> distinct_codes(const Violations& violations);

// Appends the per-code summary table.
void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules);

// Gathers a lint run's findings file by file in a compact form, keeping of
// each file only the lines its findings point at, and builds the report
// from them: the same report as build_report over the same findings and
// texts, without holding every text or every Violation until the end.
class ReportBuilder {
public:
    // Adds one read file: its path as discovered, its text, and its kept
    // findings in order (none for a file that failed to parse). A path
    // added again replaces the text that every finding of that path is
    // shown from, as a later text replaces an earlier one in a SourceMap.
    void add_file(std::string_view path, std::optional<std::string_view> text, Violations findings);

    bool empty() const { return findings_.empty(); }
    std::size_t size() const { return findings_.size(); }

    // The whole report; requires !empty().
    std::string build(std::span<const RuleInfo> rules) const;

private:
    // A span of `lines_`, or absent when the file has no such line.
    struct LineRef {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        bool present = false;
    };
    struct File {
        std::string printed_path;          // the path with invalid UTF-8 replaced
        std::vector<std::size_t> needed;   // the lines findings show, sorted, distinct
        std::vector<LineRef> refs;         // their texts, parallel to `needed`
    };
    struct Group {
        std::string_view code;
        std::string_view message;
        std::size_t count = 0;
    };
    struct Finding {
        std::uint32_t file;
        std::uint32_t group;
        std::size_t line;
        std::size_t column;
        std::uint32_t detail_offset; // in `details_`
        std::uint32_t detail_size;
        bool has_detail;
    };

    std::uint32_t group_of(const Violation& violation);
    void resolve_lines(File& file, std::string_view text);
    const LineRef* excerpt_of(const Finding& finding) const;

    std::unordered_map<std::string, std::uint32_t> file_ids_;
    std::vector<File> files_;
    std::vector<Group> groups_;
    std::size_t last_group_ = 0;
    std::vector<Finding> findings_;
    std::string details_;
    std::string lines_;
};

// The whole report for a non-empty list of findings.
std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules);

// Receives the docs output piece by piece: a standard-output text, or a
// standard-error line when `is_error` is set.
using DocsSink = std::function<void(std::string_view text, bool is_error)>;

// `kel docs [CODES]`: hands `sink` the listing, or each requested page and
// one line per unknown code in the order of the codes; returns the exit
// status.
int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, const DocsSink& sink);

// The same, appending the standard-output texts to `out` and the error
// lines to `err`.
int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err);

} // namespace kel
