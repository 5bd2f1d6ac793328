#include "core/suppression.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/byte_scan.h"
#include "core/text.h"

namespace kel {
namespace {

char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
char ascii_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = 0;
        if (!is_unicode_whitespace(decode_utf8(text, 0, length))) break;
        text.remove_prefix(length);
    }
    return text;
}

// Matches `keyword` (lower case) at the start of `text`, ignoring ASCII
// case. Unless the keyword ends with ":", it must be followed by the end of
// the text, a ":" or white space. Returns the rest after the keyword.
std::optional<std::string_view> match_keyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) return std::nullopt;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (ascii_lower(text[i]) != keyword[i]) return std::nullopt;
    }
    const std::string_view rest = text.substr(keyword.size());
    if (keyword.back() == ':' || rest.empty() || rest.front() == ':') return rest;
    std::size_t length = 0;
    if (is_unicode_whitespace(decode_utf8(rest, 0, length))) return rest;
    return std::nullopt;
}

// The code list after a directive keyword: ":" then codes separated by
// ",", space or tab. Empty when there is none.
std::unordered_set<std::string> read_code_list(std::string_view rest) {
    std::unordered_set<std::string> codes;
    rest = trim_start(rest);
    if (rest.empty() || rest.front() != ':') return codes;
    rest.remove_prefix(1);
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find_first_of(", \t", pos);
        if (end == std::string_view::npos) end = rest.size();
        if (end > pos) {
            std::string code(rest.substr(pos, end - pos));
            for (char& ch : code) ch = ascii_upper(ch);
            codes.insert(std::move(code));
        }
        pos = end + 1;
    }
    return codes;
}

} // namespace

bool Suppressions::may_hold_directives(std::string_view source) {
    // Setting bit 5 folds an ASCII letter to lower case and leaves only the
    // two cases of that letter equal to it.
    const auto folded = [](char ch) { return static_cast<unsigned char>(ch) | 0x20U; };
    const char* const data = source.data();
    const std::size_t size = source.size();
    // Whether "kel" starts at `at`, which is a "k".
    const auto el_follows = [&](std::size_t at) {
        return at + 3 <= size && folded(data[at + 1]) == 'e' && folded(data[at + 2]) == 'l';
    };
    std::size_t pos = 0;
    // A "k" is rare in source text: 64 bytes at a time are searched for one,
    // and only the places of those found are looked at further.
    for (; pos + 64 <= size; pos += 64) {
        for (std::uint64_t mask = byte_scan::mask64_equal_folded(data + pos, 'k'); mask != 0; mask &= mask - 1) {
            if (el_follows(pos + static_cast<std::size_t>(std::countr_zero(mask)))) return true;
        }
    }
    for (; pos < size; ++pos) {
        if (folded(data[pos]) == 'k' && el_follows(pos)) return true;
    }
    return false;
}

void Suppressions::record(std::string_view comment_text, std::size_t line) {
    // A directive opens the comment or follows a later "#" in it (after a
    // `# type: ignore` or a `# noqa`, say), and runs to the next "#".
    std::size_t pos = comment_text.find('#');
    if (pos == std::string_view::npos) pos = 0;
    while (pos < comment_text.size()) {
        std::size_t start = pos;
        while (start < comment_text.size() && comment_text[start] == '#') ++start;
        const std::size_t next = std::min(comment_text.find('#', start), comment_text.size());
        record_directive(comment_text.substr(start, next - start), line);
        pos = next;
    }
}

void Suppressions::record_directive(std::string_view text, std::size_t line) {
    text = trim_unicode_whitespace(text);
    if (text.empty()) return;

    if (const auto after_kel = match_keyword(text, "kel:")) {
        const auto after_noqa = match_keyword(trim_start(*after_kel), "noqa");
        if (!after_noqa) return;
        std::unordered_set<std::string> codes = read_code_list(*after_noqa);
        if (codes.empty()) {
            whole_file_ = true;
        } else {
            file_codes_.merge(codes);
        }
        return;
    }
    if (const auto after_nokel = match_keyword(text, "nokel")) {
        std::unordered_set<std::string> codes = read_code_list(*after_nokel);
        if (codes.empty()) {
            line_all_.insert(line);
        } else {
            line_codes_[line].merge(codes);
        }
    }
}

Violations Suppressions::filter(Violations violations) const {
    if (!whole_file_ && file_codes_.empty() && line_all_.empty() && line_codes_.empty()) return violations;
    if (whole_file_) {
        violations.clear();
        return violations;
    }
    std::string key;
    const auto silenced = [&](const Violation& violation) {
        key.assign(violation.code);
        if (file_codes_.contains(key)) return true;
        if (line_all_.contains(violation.line)) return true;
        const auto codes = line_codes_.find(violation.line);
        return codes != line_codes_.end() && codes->second.contains(key);
    };
    std::erase_if(violations, silenced);
    return violations;
}

} // namespace kel
