#include "python/rules/kelf03_string_continuation.h"

#include <optional>

#include "python/syntax/line_map.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF03";
constexpr std::string_view kMessage =
    "Triple-quoted string must not open with a backslash; use textwrap.dedent(...).strip()";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when `text` (a literal from its prefix onward) opens with three
// quotes followed by a backslash and a line break.
bool opens_with_backslash(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_ascii_letter(text[i])) ++i;
    text.remove_prefix(i);
    if (!text.starts_with(R"(""")") && !text.starts_with("'''")) return false;
    return text.size() >= 5 && text[3] == '\\' && (text[4] == '\n' || text[4] == '\r');
}

} // namespace

Violations check_string_continuation(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    Violations findings;
    std::optional<py::LineMap> line_map;
    for (const py::Token& token : parse.tokens) {
        const bool is_start = token.kind == py::TokenKind::FStringStart || token.kind == py::TokenKind::TStringStart;
        if (token.kind != py::TokenKind::String && !is_start) continue;
        if (token.start > token.end || token.end > source.size()) continue;
        if (token.start < source.size() && (static_cast<unsigned char>(source[token.start]) & 0xC0) == 0x80) continue;
        // A start token holds only the prefix and the quotes: look past it.
        const std::string_view text =
            is_start ? source.substr(token.start) : source.substr(token.start, token.end - token.start);
        if (!opens_with_backslash(text)) continue;
        const auto [line, column] = py::line_map_for(source, line_map).position_of(token.start, source);
        Violation finding;
        finding.path = std::string(path);
        finding.code = kCode;
        finding.message = kMessage;
        finding.line = line;
        finding.column = column;
        findings.push_back(std::move(finding));
    }
    return findings;
}

} // namespace kel::rules
