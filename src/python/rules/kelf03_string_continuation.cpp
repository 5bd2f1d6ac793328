#include "python/rules/kelf03_string_continuation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "base/byte_scan.h"
#include "python/rules/util/findings.h"
#include "python/syntax/line_map.h"
#include "python/rules/registry.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF03";
constexpr std::string_view kMessage =
    "Triple-quoted string must not open with a backslash; use textwrap.dedent(...).strip()";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// The offset of the first byte at or after `from` that is not an ASCII
// letter, looking no further than `limit`.
std::size_t skip_letters(std::string_view source, std::size_t from, std::size_t limit) {
    while (from < limit && is_ascii_letter(source[from])) ++from;
    return from;
}

// True when `text` (a literal from its prefix onward) opens with three
// quotes followed by a backslash and a line break.
bool opens_with_backslash(std::string_view text) {
    text.remove_prefix(skip_letters(text, 0, text.size()));
    if (!text.starts_with(R"(""")") && !text.starts_with("'''")) return false;
    return text.size() >= 5 && text[3] == '\\' && (text[4] == '\n' || text[4] == '\r');
}

// Adds the place of the quotes when the backslash at `at` follows three
// equal quotes and comes before a line break.
void note_quotes(const char* s, std::size_t size, std::size_t at, std::vector<std::size_t>& found) {
    if (at >= 3 && at + 1 < size && is_quote(s[at - 1]) && is_line_break(s[at + 1]) && s[at - 1] == s[at - 2] &&
        s[at - 2] == s[at - 3]) {
        found.push_back(at - 3);
    }
}

// The offsets of every three equal quotes followed by a backslash and a
// line break, in increasing order. Backslashes are rare, so the text is
// searched for them 64 bytes at a time, and only a block that holds one is
// looked at closely.
std::vector<std::size_t> quoted_backslashes(std::string_view source) {
    std::vector<std::size_t> found;
    const char* s = source.data();
    const std::size_t size = source.size();
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        std::uint64_t bits = byte_scan::mask64_equal(s + at, '\\');
        if (bits == 0) [[likely]] continue;
        do {
            note_quotes(s, size, at + static_cast<std::size_t>(std::countr_zero(bits)), found);
            bits &= bits - 1;
        } while (bits != 0);
    }
    for (; at < size; ++at) {
        if (s[at] == '\\') note_quotes(s, size, at, found);
    }
    return found;
}

// True when `token` is a literal whose quotes stand at `quotes` and that
// opens with the backslash; for a start token, which holds only the prefix
// and the quotes, the text past it is looked at.
bool opens_with_backslash(const py::Token& token, std::string_view source, std::size_t quotes) {
    const bool is_start = token.kind == py::TokenKind::FStringStart || token.kind == py::TokenKind::TStringStart;
    if (token.kind != py::TokenKind::String && !is_start) return false;
    if (token.start > token.end || token.end > source.size()) return false;
    if (token.start < source.size() && (static_cast<unsigned char>(source[token.start]) & 0xC0) == 0x80) return false;
    const std::string_view text =
        is_start ? source.substr(token.start) : source.substr(token.start, token.end - token.start);
    if (skip_letters(source, token.start, token.start + text.size()) != quotes) return false;
    return opens_with_backslash(text);
}

// The finding on the string token, from its start to its end.
Violation make_finding(std::string_view path, const py::Token& token, std::string_view source,
                       const py::LineMap& lines) {
    const auto [line, column] = lines.position_of(token.start, source);
    Violation finding = finding_at(path, line, column, kCode, kMessage);
    std::tie(finding.end_line, finding.end_column) = lines.position_of(token.end, source);
    return finding;
}

// The literals of the check whose text opens with a backslash.
Violations string_continuation_findings(RuleContext& context) {
    const std::string_view path = context.path();
    const std::string_view source = context.source();
    Violations findings;
    const std::span<const py::Token> tokens = context.tokens();
    // A literal that opens with a backslash has its quotes at one of the
    // places found in the text; its token starts there or at the letters of
    // its prefix just before. Tokens come in order of their starts, so those
    // few are found by searching.
    for (const std::size_t quotes : quoted_backslashes(source)) {
        std::size_t first = quotes;
        while (first > 0 && is_ascii_letter(source[first - 1])) --first;
        auto it = std::lower_bound(tokens.begin(), tokens.end(), first,
                                   [](const py::Token& token, std::size_t at) { return token.start < at; });
        for (; it != tokens.end() && it->start <= quotes; ++it) {
            // Each literal is judged at its own quotes only.
            if (opens_with_backslash(*it, source, quotes)) {
                findings.push_back(make_finding(path, *it, source, context.lines()));
            }
        }
    }
    return findings;
}

} // namespace

Violations check_string_continuation(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    RuleContext context(path, source, parse);
    return string_continuation_findings(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelf03_rule{
    .code = kCode,
    .title = "No backslash opener on a triple-quoted string",
    .summary = "A triple-quoted string opens with a backslash line-continuation.",
    .fix_hint = "Use textwrap.dedent(...).strip() instead of a backslash opener",
    .rationale = "The backslash pins every line to column zero, breaking the surrounding indentation and hiding the line join in a trailing character a stray space silently breaks.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tokens,
    .check = [](RuleContext& context) -> Violations {
        return string_continuation_findings(context);
    },
};

} // namespace kel::rules
