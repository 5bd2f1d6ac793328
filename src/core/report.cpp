#include "core/report.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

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

// Start offsets of the lines of a text split after each "\n"; an empty
// remainder after the last "\n" is not a line.
std::vector<std::size_t> line_starts_of(std::string_view text) {
    std::vector<std::size_t> starts;
    if (text.empty()) return starts;
    starts.push_back(0);
    for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1)) {
        if (pos + 1 < text.size()) starts.push_back(pos + 1);
    }
    return starts;
}

// Line texts of the files in the report, indexed on first use.
class LineIndex {
public:
    explicit LineIndex(const SourceMap& sources) : sources_(sources) {}

    // The text of 1-based line `line` of the file without its "\n" or
    // "\r\n", or nullopt when the file's text or the line is unknown.
    std::optional<std::string_view> line_text(const std::string& path, std::size_t line) {
        const auto source = sources_.find(path);
        if (source == sources_.end() || line == 0) return std::nullopt;
        const std::string_view text = source->second;
        auto index = starts_.find(path);
        if (index == starts_.end()) index = starts_.emplace(path, line_starts_of(text)).first;
        const std::vector<std::size_t>& starts = index->second;
        if (line > starts.size()) return std::nullopt;
        const std::size_t begin = starts[line - 1];
        std::size_t end = line < starts.size() ? starts[line] : text.size();
        if (end > begin && text[end - 1] == '\n') {
            --end;
            if (end > begin && text[end - 1] == '\r') --end;
        }
        return text.substr(begin, end - begin);
    }

private:
    const SourceMap& sources_;
    std::unordered_map<std::string, std::vector<std::size_t>> starts_;
};

// Four spaces, the line, then a caret under `column`, padded with a tab
// under each tab of the line and a space under anything else.
void write_excerpt(std::string& out, std::string_view line, std::size_t column) {
    out += "    ";
    out += line;
    out += "\n    ";
    std::size_t pos = 0;
    for (std::size_t count = 1; count < column && pos < line.size(); ++count) {
        std::size_t length = 0;
        decode_utf8(line, pos, length);
        out += line[pos] == '\t' ? '\t' : ' ';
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
    codes.reserve(violations.size());
    for (const Violation& violation : violations) codes.push_back(violation.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules) {
    const std::size_t total = violations.size();
    const std::size_t width = std::max<std::size_t>(5, decimal_digits(total));
    out += fmt::format("  {:<6}  {:>{}}  Rule\n", "Code", "Count", width);
    for (const std::string_view code : codes) {
        const std::size_t count = static_cast<std::size_t>(std::count_if(
            violations.begin(), violations.end(), [code](const Violation& violation) { return violation.code == code; }));
        const RuleInfo* rule = find_rule(rules, code);
        out += fmt::format("  {:<6}  {:>{}}  {}\n", code, count, width, rule != nullptr ? rule->summary : "");
    }
    out += fmt::format("  {:<6}  {:>{}}\n", "Total", total, width);
}

std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules) {
    std::string out;
    const std::vector<std::string_view> codes = distinct_codes(violations);

    out += "Run `kel docs ";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0) out += ',';
        out += codes[i];
    }
    out += "` for full rule reasoning, or fetch each individually.\n\n";

    write_summary_table(out, violations, codes, rules);

    // Findings grouped by code then message; within a group in collection order.
    std::vector<std::size_t> order(violations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Violation& x = violations[a];
        const Violation& y = violations[b];
        if (x.code != y.code) return x.code < y.code;
        return x.message < y.message;
    });

    LineIndex lines(sources);
    const Violation* group = nullptr;
    for (const std::size_t index : order) {
        const Violation& violation = violations[index];
        if (group == nullptr || group->code != violation.code || group->message != violation.message) {
            group = &violation;
            out += '\n';
            out += violation.code;
            out += " - ";
            out += violation.message;
            out += '\n';
            if (const RuleInfo* rule = find_rule(rules, violation.code)) {
                out += "  Fix: ";
                out += rule->fix_hint;
                out += ".\n";
            }
        }
        out += "  ";
        append_lossy_utf8(out, violation.path);
        out += fmt::format(":{}:{}", violation.line, violation.column);
        if (violation.detail) {
            out += ": `";
            out += *violation.detail;
            out += '`';
        }
        out += '\n';
        if (violation.column == 0) continue;
        if (const auto line = lines.line_text(violation.path, violation.line)) {
            write_excerpt(out, *line, violation.column);
        }
    }

    out += fmt::format("\nFound {} violations\n", violations.size());
    out += kClosing;
    return out;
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
