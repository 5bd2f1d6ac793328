// The lint report.
#pragma once

#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/language.h"
#include "base/block_list.h"
#include "core/violation.h"

namespace kel {

// File path -> source text, for the excerpts of the report.
using SourceMap = std::unordered_map<std::string, std::string>;

// The findings' codes, sorted bytewise, without duplicates.
std::vector<std::string_view> distinct_codes(const Violations& violations);

// Appends the per-code summary table.
void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules);

// Receives a text piece by piece, in order.
using TextSink = std::function<void(std::string_view text)>;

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
    // Nothing of `path`, `text` or the findings is referred to after the
    // call: what the report needs is copied. `line_starts`, when not empty,
    // is where each line of `text` begins as CheckedFile describes it, so
    // that the lines are found without a scan of the text.
    void add_file(std::string_view path, std::optional<std::string_view> text, Violations findings,
                  std::span<const std::uint32_t> line_starts = {});
    // The same for findings kept in several lists: those of each list in
    // turn, as if they were one.
    void add_file_lists(std::string_view path, std::optional<std::string_view> text,
                        std::span<const Violations> finding_lists, std::span<const std::uint32_t> line_starts = {});

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    // The whole report; requires !empty().
    std::string build(std::span<const RuleInfo> rules) const;

    // The same report handed to `sink` in pieces of a few hundred KiB as it
    // is written, so that it is never held whole.
    void write(std::span<const RuleInfo> rules, const TextSink& sink) const;

private:
    // Stable storage for the copied texts (lines and details): blocks of
    // 1 MiB, a long text in a block of its own. Every non-empty text is
    // followed by at least kSlack readable bytes of its block, so that it
    // may be read sixteen bytes at a time without a check at its end.
    class TextStore {
    public:
        static constexpr std::size_t kSlack = 16;
        const char* add(std::string_view text);

    private:
        // A text that does not fit the open block.
        const char* add_past_block(std::string_view text);

        static constexpr std::size_t kBlock = std::size_t{1} << 20;
        // A text longer than this takes a block of its own.
        static constexpr std::size_t kOwnBlockOver = kBlock / 4;
        std::vector<std::unique_ptr<char[]>> blocks_;
        char* free_ = nullptr;
        std::size_t left_ = 0;
    };

    // A line's text in `texts_`, or absent (a null `data`) when the file
    // has no such line.
    struct LineRef {
        const char* data;
        std::uint32_t size;
    };
    struct File {
        // "  ", the path with invalid UTF-8 replaced, and ":": how each of
        // the file's findings begins.
        std::string location;
        std::vector<std::size_t> needed;   // the lines findings show, sorted, distinct
        std::vector<LineRef> refs;         // their texts, parallel to `needed`
        // Added more than once: its findings look their line up in `refs`,
        // since a later text replaces what earlier findings show.
        bool added_again;
        // `needed` and `refs` were let go once each finding held its line;
        // they can be told again from the findings.
        bool lines_dropped;
    };
    static constexpr std::uint32_t kNoDetail = UINT32_MAX;
    struct Finding {
        std::uint32_t file;
        std::uint32_t detail_size; // kNoDetail when the finding has none
        const char* detail;        // in `texts_`
        std::size_t line;
        std::size_t column;
        LineRef excerpt; // its line, as the file's text gave it when added
    };
    struct Group {
        std::string_view code;
        std::string_view message;
        BlockList<Finding> findings; // in collection order
        std::size_t count;
    };

    // Whether the violation carries the group's very texts. Codes and
    // messages are static, so the findings of a group mostly share their
    // pointers (and come in runs): pointers are compared before bytes, and
    // the last group found before the others.
    static bool shares_texts(const Group& group, const Violation& violation) {
        return group.code.data() == violation.code.data() && group.code.size() == violation.code.size() &&
               group.message.data() == violation.message.data() && group.message.size() == violation.message.size();
    }
    Group& group_of(const Violation& violation);
    void restore_dropped_lines();
    void resolve_lines(File& file, std::string_view text);
    void resolve_indexed_lines(File& file, std::string_view text, std::span<const std::uint32_t> line_starts);
    LineRef excerpt_of(const Finding& finding) const;

    std::unordered_map<std::string, std::uint32_t> file_ids_;
    std::vector<File> files_;
    std::vector<Group> groups_;
    std::size_t last_group_ = 0;
    std::size_t count_ = 0;
    std::size_t size_hint_ = 0; // about the report's length, to reserve for `build`
    TextStore texts_;
    // Scratch for add_file: a line number's place in the file's `needed`.
    static constexpr std::size_t kMaxSlottedLine = std::size_t{1} << 20;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> line_bits_; // scratch for add_file: one bit per line
    // Whether each file keeps its lines after it is added: only once a path
    // has been added again, since until then nothing looks them up.
    bool keep_lines_ = false;
};

// The whole report for a non-empty list of findings.
std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules);

} // namespace kel
