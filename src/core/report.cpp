#include "core/report.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"

namespace kel {
namespace {

const RuleInfo* find_rule(std::span<const RuleInfo> rules, std::string_view code) {
    for (const RuleInfo& rule : rules) {
        if (rule.code == code) return &rule;
    }
    return nullptr;
}

std::size_t decimal_digits(std::size_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Moves `pos` past the next `count` line feeds of `text`, looking at
// sixteen bytes at a time; false when the text holds fewer (`pos` is then
// its end).
bool skip_line_feeds(std::string_view text, std::size_t& pos, std::size_t count) {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = pos;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    while (count > 0 && i + 16 <= n) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), feed)));
        // Lines are longer than a block, so a block holds few line feeds.
        for (; mask != 0; mask &= mask - 1) {
            if (--count == 0) {
                pos = i + static_cast<std::size_t>(std::countr_zero(mask)) + 1;
                return true;
            }
        }
        i += 16;
    }
#endif
    for (; count > 0 && i < n; ++i) {
        if (data[i] == '\n' && --count == 0) {
            pos = i + 1;
            return true;
        }
    }
    if (count == 0) {
        pos = i;
        return true;
    }
    pos = n;
    return false;
}

// Four spaces, the line, then a caret under `column`, padded with a tab
// under each tab of the line and a space under anything else.
void write_excerpt(std::string& out, std::string_view line, std::size_t column) {
    out += "    ";
    out += line;
    out += "\n    ";
    std::size_t pos = 0;
    for (std::size_t count = 1; count < column && pos < line.size(); ++count) {
        const char c = line[pos];
        std::size_t length = 1;
        if (static_cast<unsigned char>(c) >= 0x80) decode_utf8(line, pos, length);
        out += c == '\t' ? '\t' : ' ';
        pos += length;
    }
    out += "^\n";
}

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
        const RuleInfo* rule = find_rule(rules, codes[i]);
        out += fmt::format("  {:<6}  {:>{}}  {}\n", codes[i], counts[i], width, rule != nullptr ? rule->summary : "");
    }
    out += fmt::format("  {:<6}  {:>{}}\n", "Total", total, width);
}

void append_number(std::string& out, std::size_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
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

std::uint32_t ReportBuilder::group_of(const Violation& violation) {
    const auto same = [&](const Group& g) { return g.code == violation.code && g.message == violation.message; };
    // Findings of one group often come in runs.
    if (groups_.empty() || !same(groups_[last_group_])) {
        last_group_ = static_cast<std::size_t>(std::find_if(groups_.begin(), groups_.end(), same) - groups_.begin());
        if (last_group_ == groups_.size()) groups_.push_back(Group{violation.code, violation.message});
    }
    ++groups_[last_group_].count;
    return static_cast<std::uint32_t>(last_group_);
}

// Finds the text of every needed line in one pass: the text split after
// each "\n", each line without its "\n" or "\r\n"; an empty remainder
// after the last "\n" is not a line.
void ReportBuilder::resolve_lines(File& file, std::string_view text) {
    file.refs.assign(file.needed.size(), LineRef{});
    std::size_t line = 1;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const std::size_t wanted = file.needed[k];
        // Past the end: this line and every later one.
        if (!skip_line_feeds(text, pos, wanted - line)) break;
        line = wanted;
        if (pos >= text.size()) break;
        const void* feed = std::memchr(text.data() + pos, '\n', text.size() - pos);
        std::size_t end = feed == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
        if (feed != nullptr && end > pos && text[end - 1] == '\r') --end;
        file.refs[k] = LineRef{static_cast<std::uint32_t>(lines_.size()), static_cast<std::uint32_t>(end - pos), true};
        lines_.append(text.substr(pos, end - pos));
    }
}

void ReportBuilder::add_file(std::string_view path, std::optional<std::string_view> text, Violations findings) {
    auto [it, inserted] = file_ids_.try_emplace(std::string(path), static_cast<std::uint32_t>(files_.size()));
    if (inserted) files_.push_back(File{lossy_utf8(path), {}, {}});
    const std::uint32_t id = it->second;
    File& file = files_[id];
    const std::size_t known = file.needed.size();
    std::vector<std::size_t> old_needed;
    std::vector<LineRef> old_refs;
    if (!text) {
        old_needed = file.needed;
        old_refs = file.refs;
    }
    for (const Violation& violation : findings) {
        Finding finding{id, group_of(violation), violation.line, violation.column, 0, 0, false};
        if (violation.detail) {
            finding.has_detail = true;
            finding.detail_offset = static_cast<std::uint32_t>(details_.size());
            finding.detail_size = static_cast<std::uint32_t>(violation.detail->size());
            details_ += *violation.detail;
        }
        findings_.push_back(finding);
        if (violation.column != 0 && violation.line != 0) file.needed.push_back(violation.line);
    }
    if (file.needed.size() == known && !text) return;
    std::sort(file.needed.begin(), file.needed.end());
    file.needed.erase(std::unique(file.needed.begin(), file.needed.end()), file.needed.end());
    if (text) {
        resolve_lines(file, *text);
        return;
    }
    // Without a new text the lines keep what the last text gave them; lines
    // no text has given stay without an excerpt.
    file.refs.assign(file.needed.size(), LineRef{});
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const auto it = std::lower_bound(old_needed.begin(), old_needed.end(), file.needed[k]);
        if (it != old_needed.end() && *it == file.needed[k]) {
            file.refs[k] = old_refs[static_cast<std::size_t>(it - old_needed.begin())];
        }
    }
}

const ReportBuilder::LineRef* ReportBuilder::excerpt_of(const Finding& finding) const {
    if (finding.column == 0 || finding.line == 0) return nullptr;
    const File& file = files_[finding.file];
    const auto it = std::lower_bound(file.needed.begin(), file.needed.end(), finding.line);
    if (it == file.needed.end() || *it != finding.line) return nullptr;
    const LineRef& ref = file.refs[static_cast<std::size_t>(it - file.needed.begin())];
    return ref.present ? &ref : nullptr;
}

std::string ReportBuilder::build(std::span<const RuleInfo> rules) const {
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

    // Findings in group order, each group in collection order (a counting
    // sort, so stable).
    std::vector<std::size_t> group_start(groups_.size());
    std::size_t next = 0;
    for (const std::uint32_t g : sorted_groups) {
        group_start[g] = next;
        next += groups_[g].count;
    }
    std::vector<std::uint32_t> order(findings_.size());
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        order[group_start[findings_[i].group]++] = static_cast<std::uint32_t>(i);
    }

    // Each finding's excerpt line, and room for the whole report, so that
    // the text is never moved while it grows: an excerpt takes at most
    // twice its line plus eleven bytes.
    std::vector<const LineRef*> excerpts(findings_.size());
    std::size_t room = 4096 + kClosing.size();
    for (const Group& group : groups_) room += group.code.size() + group.message.size() + 512;
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        const Finding& finding = findings_[i];
        room += 64 + files_[finding.file].printed_path.size() + finding.detail_size;
        excerpts[i] = excerpt_of(finding);
        if (excerpts[i] != nullptr) room += 2 * std::size_t{excerpts[i]->size} + 11;
    }
    std::string out;
    out.reserve(room);

    out += "Run `kel docs ";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0) out += ',';
        out += codes[i];
    }
    out += "` for full rule reasoning, or fetch each individually.\n\n";

    write_summary_rows(out, findings_.size(), codes, code_counts, rules);

    std::uint32_t current_group = UINT32_MAX;
    for (const std::uint32_t index : order) {
        const Finding& finding = findings_[index];
        if (finding.group != current_group) {
            current_group = finding.group;
            const Group& group = groups_[current_group];
            out += '\n';
            out += group.code;
            out += " - ";
            out += group.message;
            out += '\n';
            if (const RuleInfo* rule = find_rule(rules, group.code)) {
                out += "  Fix: ";
                out += rule->fix_hint;
                out += ".\n";
            }
        }
        out += "  ";
        out += files_[finding.file].printed_path;
        out += ':';
        append_number(out, finding.line);
        out += ':';
        append_number(out, finding.column);
        if (finding.has_detail) {
            out += ": `";
            out.append(details_, finding.detail_offset, finding.detail_size);
            out += '`';
        }
        out += '\n';
        if (const LineRef* ref = excerpts[index]) {
            write_excerpt(out, std::string_view(lines_).substr(ref->offset, ref->size), finding.column);
        }
    }

    out += fmt::format("\nFound {} violations\n", findings_.size());
    out += kClosing;
    return out;
}

std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules) {
    ReportBuilder builder;
    for (std::size_t begin = 0; begin < violations.size();) {
        std::size_t end = begin + 1;
        while (end < violations.size() && violations[end].path == violations[begin].path) ++end;
        const auto source = sources.find(violations[begin].path);
        std::optional<std::string_view> text;
        if (source != sources.end()) text = source->second;
        builder.add_file(violations[begin].path, text,
                         Violations(violations.begin() + static_cast<std::ptrdiff_t>(begin),
                                    violations.begin() + static_cast<std::ptrdiff_t>(end)));
        begin = end;
    }
    return builder.build(rules);
}

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, const DocsSink& sink) {
    if (!codes) {
        std::string out;
        for (const RuleInfo& rule : rules) {
            out += fmt::format("{}  {}\n        Why: {}\n\n", rule.code, rule.summary, rule.rationale);
        }
        out += "Run `kel docs KELF01,KELN01` to read the full page for specific rules.\n";
        sink(out, false);
        return 0;
    }
    int status = 0;
    std::string_view rest = *codes;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trim_unicode_whitespace(rest.substr(0, comma));
        if (!piece.empty()) {
            std::string code = lossy_utf8(piece);
            for (char& ch : code) {
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            }
            if (const RuleInfo* rule = find_rule(rules, code)) {
                std::string page(trim_unicode_whitespace_end(rule->doc));
                page += "\n\n";
                sink(page, false);
            } else {
                sink(fmt::format("error: no rule documented for `{}`\n", code), true);
                status = 1;
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return status;
}

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err) {
    return write_docs(codes, rules, [&](std::string_view text, bool is_error) { (is_error ? err : out) += text; });
}

} // namespace kel
