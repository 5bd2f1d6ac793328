#include "core/report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

#include <fmt/format.h>

#include "core/output/output.h"
#include "core/report_bytes.h"
#include "core/text.h"

namespace kel {

namespace {

using report::ChunkWriter;
using report::copy_bytes;
using report::ExcerptWindow;
using report::LineFeeds;

std::size_t decimal_digits(std::size_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Guesses at the report's size, to reserve its storage once: what a
// finding takes besides its path, detail and excerpt (numbers, marks and
// line breaks), the marks around an excerpt, and the headings, table and
// hints of the groups.
constexpr std::size_t kFindingSizeGuess = 61;
constexpr std::size_t kExcerptMarks = 11;
constexpr std::size_t kHeadingsGuess = 4096;

constexpr std::string_view kClosing =
    "\nFix the underlying issue where you can - a violation is a symptom, and suppressing it leaves the cause in "
    "place. When a\nviolation is genuinely intended, silence that one line with a trailing `# nokel: KEL0XX` "
    "comment.\n";

} // namespace

std::vector<std::string_view> distinct_codes(const Violations& violations) {
    std::vector<std::string_view> codes;
    std::string_view last;
    for (const Violation& violation : violations) {
        // Runs of one code are common; a new code is rare.
        if (!codes.empty() && violation.code == last) continue;
        last = violation.code;
        if (std::find(codes.begin(), codes.end(), violation.code) == codes.end()) codes.push_back(violation.code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

namespace {

void write_summary_rows(std::string& out, std::size_t total, std::span<const std::string_view> codes,
                        std::span<const std::size_t> counts, std::span<const RuleInfo> rules) {
    const std::size_t width = std::max<std::size_t>(5, decimal_digits(total));
    out += fmt::format("  {:<6}  {:>{}}  Rule\n", "Code", "Count", width);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const RuleInfo* rule = output::find_rule_info(rules, codes[i]);
        out += fmt::format("  {:<6}  {:>{}}  {}\n", codes[i], counts[i], width, rule != nullptr ? rule->summary : "");
    }
    out += fmt::format("  {:<6}  {:>{}}\n", "Total", total, width);
}

} // namespace

void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules) {
    std::vector<std::size_t> counts(codes.size(), 0);
    for (const Violation& violation : violations) {
        const auto it = std::lower_bound(codes.begin(), codes.end(), violation.code);
        if (it != codes.end() && *it == violation.code) ++counts[static_cast<std::size_t>(it - codes.begin())];
    }
    write_summary_rows(out, violations.size(), codes, counts, rules);
}

// Most texts fit the open block: that path is short enough to be copied
// into the callers, the rest is apart.
inline const char* ReportBuilder::TextStore::add(std::string_view text) {
    static_assert(kSlack >= report::kPaddingOverrun, "an excerpt's caret line reads past its end");
    // Never null, which marks an absent line.
    if (text.empty()) return "";
    if (text.size() > left_) return add_past_block(text);
    char* const start = free_;
    copy_bytes(start, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return start;
}

const char* ReportBuilder::TextStore::add_past_block(std::string_view text) {
    if (text.size() > kOwnBlockOver) {
        // A long text takes a block of its own; the current one stays open.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size() + kSlack));
        std::memcpy(blocks_.back().get(), text.data(), text.size());
        return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    free_ = blocks_.back().get();
    left_ = kBlock - kSlack;
    return add(text);
}

// The violation's group by its code and message, added when new; it
// becomes the last group found.
ReportBuilder::Group& ReportBuilder::group_of(const Violation& violation) {
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const Group& g) { return shares_texts(g, violation); });
    if (it == groups_.end()) {
        it = std::find_if(groups_.begin(), groups_.end(),
                          [&](const Group& g) { return g.code == violation.code && g.message == violation.message; });
    }
    last_group_ = static_cast<std::size_t>(it - groups_.begin());
    if (it == groups_.end()) groups_.push_back(Group{violation.code, violation.message, {}, 0});
    return groups_[last_group_];
}

namespace {

// The end of the line that starts at `start` and whose successor starts at
// `next`: before its "\n", "\r\n" or lone "\r".
std::size_t line_end(std::string_view text, std::size_t start, std::size_t next) {
    std::size_t end = next - 1;
    if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
    return end;
}

// Where line `line` of `text` starts: line 1 past a leading byte-order mark,
// which positions do not count either.
std::size_t shown_start(std::string_view text, std::size_t line, std::size_t start) {
    return line == 1 && text.starts_with("\xEF\xBB\xBF") ? 3 : start;
}

} // namespace

// Finds the text of every needed line in one pass. Lines end after "\n",
// after "\r\n" and after a "\r" that no "\n" follows; a line is shown
// without its break, and an empty remainder after the last break is not a
// line.
void ReportBuilder::resolve_lines(File& file, std::string_view text) {
    if (std::memchr(text.data(), '\r', text.size()) != nullptr) {
        std::vector<std::uint32_t> starts{0};
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool lone_return = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
            if (text[i] == '\n' || lone_return) starts.push_back(static_cast<std::uint32_t>(i + 1));
        }
        resolve_indexed_lines(file, text, starts);
        return;
    }
    file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
    LineFeeds feeds(text);
    std::size_t line = 1;  // the line that starts at `start`
    std::size_t start = 0;
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const std::size_t wanted = file.needed[k];
        if (line < wanted) {
            // The line starts after the feed that ends the line above it.
            const std::size_t feed = feeds.skip(wanted - line);
            // Past the end: this line and every later one.
            if (feed == LineFeeds::kNone) return;
            start = feed + 1;
            line = wanted;
        }
        if (start >= text.size()) return;
        const std::size_t feed = feeds.next();
        const std::size_t end = feed == LineFeeds::kNone ? text.size() : feed;
        const std::size_t from = shown_start(text, wanted, start);
        const std::string_view shown = text.substr(from, end - std::min(end, from));
        file.refs[k] = LineRef{texts_.add(shown), static_cast<std::uint32_t>(shown.size())};
        // The next line starts after this line's feed; without one, there is none.
        if (feed == LineFeeds::kNone) return;
        start = feed + 1;
        line = wanted + 1;
    }
}

// The same lines as resolve_lines, each looked up in the language's index
// of the text's line starts.
void ReportBuilder::resolve_indexed_lines(File& file, std::string_view text,
                                          std::span<const std::uint32_t> line_starts) {
    file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
    const std::size_t count = line_starts.size();
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const std::size_t wanted = file.needed[k];
        // Past the end: this line and every later one.
        if (wanted > count) return;
        const std::size_t start = line_starts[wanted - 1];
        if (start >= text.size()) return;
        std::size_t end = text.size();
        if (wanted < count && line_starts[wanted] > start && line_starts[wanted] <= text.size()) {
            end = line_end(text, start, line_starts[wanted]);
        }
        const std::size_t from = shown_start(text, wanted, start);
        const std::string_view shown = text.substr(from, end - std::min(end, from));
        file.refs[k] = LineRef{texts_.add(shown), static_cast<std::uint32_t>(shown.size())};
    }
}

void ReportBuilder::add_file(std::string_view path, std::optional<std::string_view> text, Violations findings,
                             std::span<const std::uint32_t> line_starts) {
    add_file_lists(path, text, std::span<const Violations>(&findings, 1), line_starts);
}

void ReportBuilder::add_file_lists(std::string_view path, std::optional<std::string_view> text,
                                   std::span<const Violations> finding_lists,
                                   std::span<const std::uint32_t> line_starts) {
    auto [it, inserted] = file_ids_.try_emplace(std::string(path), static_cast<std::uint32_t>(files_.size()));
    if (inserted) files_.push_back(File{"  " + lossy_utf8(path) + ":", {}, {}, false, false});
    const std::uint32_t id = it->second;
    if (!inserted && files_[id].lines_dropped) restore_dropped_lines();
    File& file = files_[id];
    if (!inserted) file.added_again = true;

    // The lines to keep: those of these findings and of the path's earlier
    // ones.
    const std::size_t known = file.needed.size();
    std::vector<std::size_t> old_needed;
    std::vector<LineRef> old_refs;
    if (!text && known != 0) {
        old_needed = file.needed;
        old_refs = file.refs;
    }
    std::size_t last_line = 0;
    std::size_t count = 0;
    for (const Violations& findings : finding_lists) count += findings.size();
    file.needed.reserve(known + count);
    for (const Violations& findings : finding_lists) {
        for (const Violation& violation : findings) {
            if (violation.column != 0 && violation.line != 0) {
                file.needed.push_back(violation.line);
                last_line = std::max<std::size_t>(last_line, violation.line);
            }
        }
    }
    if (file.needed.size() != known || text) {
        if (known == 0 && last_line < kMaxSlottedLine) {
            // Sorted and distinct through one bit per line up to the last.
            line_bits_.assign(last_line / 64 + 1, 0);
            for (const std::size_t line : file.needed) line_bits_[line / 64] |= std::uint64_t{1} << (line % 64);
            file.needed.clear();
            for (std::size_t word = 0; word < line_bits_.size(); ++word) {
                for (std::uint64_t bits = line_bits_[word]; bits != 0; bits &= bits - 1) {
                    file.needed.push_back(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                }
            }
        } else {
            std::sort(file.needed.begin(), file.needed.end());
            file.needed.erase(std::unique(file.needed.begin(), file.needed.end()), file.needed.end());
        }
        if (text) {
            // An index that cannot be one of this text is not used.
            const bool indexed = !line_starts.empty() && line_starts.front() == 0 && line_starts.back() <= text->size();
            if (indexed) {
                resolve_indexed_lines(file, *text, line_starts);
            } else {
                resolve_lines(file, *text);
            }
        } else {
            // Without a new text the lines keep what the last text gave
            // them; lines no text has given stay without an excerpt.
            file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
            for (std::size_t k = 0; k < file.needed.size(); ++k) {
                const auto old = std::lower_bound(old_needed.begin(), old_needed.end(), file.needed[k]);
                if (old != old_needed.end() && *old == file.needed[k]) {
                    file.refs[k] = old_refs[static_cast<std::size_t>(old - old_needed.begin())];
                }
            }
        }
    }

    // Each needed line's place in `needed`, by line number, so that a
    // finding finds its line without a search; a text of many lines (or a
    // finding far past the end) is searched instead.
    const bool by_slot = !file.added_again && !file.needed.empty() && file.needed.back() < kMaxSlottedLine;
    if (by_slot) {
        if (slots_.size() <= file.needed.back()) slots_.resize(file.needed.back() + 1);
        for (std::size_t k = 0; k < file.needed.size(); ++k) slots_[file.needed[k]] = static_cast<std::uint32_t>(k);
    }

    for (const Violations& findings : finding_lists) {
        for (const Violation& violation : findings) {
            Group& group = !groups_.empty() && shares_texts(groups_[last_group_], violation) ? groups_[last_group_]
                                                                                            : group_of(violation);
            ++group.count;
            // Filled in place, field by field.
            Finding& finding = group.findings.append();
            finding.file = id;
            finding.line = violation.line;
            finding.column = violation.column;
            std::size_t shown = kFindingSizeGuess + file.location.size();
            if (violation.detail) {
                finding.detail = texts_.add(*violation.detail);
                finding.detail_size = static_cast<std::uint32_t>(violation.detail->size());
                shown += violation.detail->size();
            } else {
                finding.detail = nullptr;
                finding.detail_size = kNoDetail;
            }
            finding.excerpt = LineRef{nullptr, 0};
            if (!by_slot) {
                finding.excerpt = excerpt_of(finding);
            } else if (violation.column != 0 && violation.line != 0) {
                finding.excerpt = file.refs[slots_[violation.line]];
            }
            if (finding.excerpt.data != nullptr) {
                shown += 2 * std::min<std::size_t>(finding.excerpt.size, report::kMaxWindowBytes) + kExcerptMarks;
            }
            size_hint_ += shown;
        }
    }
    count_ += count;
    // Each finding holds its line now. The lines of a file are looked up
    // again only when its path comes again, which is rare: until then they
    // are let go, so that their storage serves the next file.
    if (by_slot && !keep_lines_) {
        std::vector<std::size_t>().swap(file.needed);
        std::vector<LineRef>().swap(file.refs);
        file.lines_dropped = true;
    }
}

// Tells every file whose lines were let go its lines again, from its
// findings: each finding of a line holds that line's text. From then on
// files keep their lines, so that this is done at most once.
void ReportBuilder::restore_dropped_lines() {
    struct Kept {
        std::uint32_t file;
        std::size_t line;
        LineRef ref;
    };
    std::vector<Kept> kept;
    for (const Group& group : groups_) {
        group.findings.for_each([&](const Finding& finding) {
            if (files_[finding.file].lines_dropped && finding.column != 0 && finding.line != 0) {
                kept.push_back(Kept{finding.file, finding.line, finding.excerpt});
            }
        });
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const Kept& line : kept) {
        File& file = files_[line.file];
        if (file.needed.empty() || file.needed.back() != line.line) {
            file.needed.push_back(line.line);
            file.refs.push_back(line.ref);
        }
    }
    for (File& file : files_) file.lines_dropped = false;
    keep_lines_ = true;
}

// The finding's line as the file's newest text gives it, looked up.
ReportBuilder::LineRef ReportBuilder::excerpt_of(const Finding& finding) const {
    if (finding.column == 0 || finding.line == 0) return LineRef{nullptr, 0};
    const File& file = files_[finding.file];
    const auto it = std::lower_bound(file.needed.begin(), file.needed.end(), finding.line);
    if (it == file.needed.end() || *it != finding.line) return LineRef{nullptr, 0};
    return file.refs[static_cast<std::size_t>(it - file.needed.begin())];
}

std::string ReportBuilder::build(std::span<const RuleInfo> rules) const {
    std::string out;
    out.reserve(size_hint_ + kHeadingsGuess + kClosing.size());
    write(rules, [&out](std::string_view text) { out += text; });
    return out;
}

void ReportBuilder::write(std::span<const RuleInfo> rules, const TextSink& sink) const {
    // Groups by code then message, bytewise; the codes, each with its count.
    std::vector<std::uint32_t> sorted_groups(groups_.size());
    std::iota(sorted_groups.begin(), sorted_groups.end(), std::uint32_t{0});
    std::sort(sorted_groups.begin(), sorted_groups.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (groups_[a].code != groups_[b].code) return groups_[a].code < groups_[b].code;
        return groups_[a].message < groups_[b].message;
    });
    std::vector<std::string_view> codes;
    std::vector<std::size_t> code_counts;
    for (const std::uint32_t g : sorted_groups) {
        if (codes.empty() || codes.back() != groups_[g].code) {
            codes.push_back(groups_[g].code);
            code_counts.push_back(0);
        }
        code_counts.back() += groups_[g].count;
    }

    ChunkWriter out(sink);
    ExcerptWindow window;
    out.put("Run `kel docs ");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0) out.put(',');
        out.put(codes[i]);
    }
    out.put("` for full rule reasoning, or fetch each individually.\n\n");
    {
        std::string summary;
        write_summary_rows(summary, count_, codes, code_counts, rules);
        out.put(summary);
    }

    for (const std::uint32_t g : sorted_groups) {
        const Group& group = groups_[g];
        out.put('\n');
        out.put(group.code);
        out.put(" - ");
        out.put(group.message);
        out.put('\n');
        if (const RuleInfo* rule = output::find_rule_info(rules, group.code)) {
            out.put("  Fix: ");
            out.put(rule->fix_hint);
            out.put(".\n");
        }
        const auto write_one = [&](const Finding& finding) {
            const File& file = files_[finding.file];
            LineRef ref = file.added_again ? excerpt_of(finding) : finding.excerpt;
            std::size_t caret = finding.column;
            if (ref.data != nullptr && ref.size > report::kExcerptWidth &&
                window.cut(std::string_view(ref.data, ref.size), finding.column)) {
                ref = LineRef{window.text().data(), static_cast<std::uint32_t>(window.text().size())};
                caret = window.column();
            }
            const bool has_detail = finding.detail_size != kNoDetail;
            report::write_finding(out, report::FindingText{file.location, finding.line, finding.column, caret,
                                                           has_detail ? finding.detail : nullptr,
                                                           has_detail ? finding.detail_size : 0, ref.data, ref.size});
        };
        // The texts a group's findings show lie far apart: each finding's
        // are asked for a few findings before it is written, so that they
        // arrive while the ones before it are written.
        constexpr std::size_t kAhead = 8;
        std::array<const Finding*, kAhead> ahead{};
        std::size_t next = 0;
        std::size_t waiting = 0;
        group.findings.for_each([&](const Finding& finding) {
            __builtin_prefetch(finding.excerpt.data);
            __builtin_prefetch(finding.detail);
            if (waiting < kAhead) {
                ahead[(next + waiting) % kAhead] = &finding;
                ++waiting;
                return;
            }
            // The oldest is written and its place taken by the newest.
            write_one(*ahead[next]);
            ahead[next] = &finding;
            next = (next + 1) % kAhead;
        });
        for (; waiting != 0; --waiting, next = (next + 1) % kAhead) write_one(*ahead[next]);
    }

    out.put(fmt::format("\nFound {} violations\n", count_));
    out.put(kClosing);
    out.flush();
}

std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules) {
    ReportBuilder builder;
    for (std::size_t begin = 0; begin < violations.size();) {
        std::size_t end = begin + 1;
        while (end < violations.size() && violations[end].path == violations[begin].path) ++end;
        const auto source = sources.find(std::string(violations[begin].path));
        std::optional<std::string_view> text;
        if (source != sources.end()) text = source->second;
        builder.add_file(violations[begin].path, text,
                         Violations(violations.begin() + static_cast<std::ptrdiff_t>(begin),
                                    violations.begin() + static_cast<std::ptrdiff_t>(end)));
        begin = end;
    }
    return builder.build(rules);
}

} // namespace kel
