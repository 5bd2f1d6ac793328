#include "server/lsp/actions.h"

#include <algorithm>

#include "python/syntax/tokenizer.h"
#include "server/lsp/positions.h"

namespace kel::lsp {
namespace {

bool is_continuation_byte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\f'; }

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// Where the code list of a `nokel: CODES` directive ends in `comment` (its
// last non-blank byte, plus one), or nothing when no part of the comment is
// such a directive with a list. A directive opens the comment or follows a
// later "#" in it, and runs to the next "#".
std::optional<std::size_t> nokel_list_end(std::string_view comment) {
    std::size_t pos = 0;
    while (pos < comment.size()) {
        std::size_t i = pos;
        while (i < comment.size() && comment[i] == '#') ++i;
        const std::size_t next = std::min(comment.find('#', i), comment.size());
        while (i < next && is_space(comment[i])) ++i;
        constexpr std::string_view keyword = "nokel";
        bool matched = next - i >= keyword.size();
        for (std::size_t k = 0; matched && k < keyword.size(); ++k) matched = lower(comment[i + k]) == keyword[k];
        if (matched) {
            std::size_t at = i + keyword.size();
            while (at < next && is_space(comment[at])) ++at;
            std::size_t end = next;
            while (end > at && (is_space(comment[end - 1]) || comment[end - 1] == '\r')) --end;
            // "nokel" alone or "nokel:" with nothing after it silences every
            // code already.
            if (at < next && comment[at] == ':' && end > at + 1) return end;
        }
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<ByteEdit> minimal_edit(std::string_view before, std::string_view after) {
    if (before == after) return std::nullopt;
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    while (prefix > 0 && prefix < before.size() && is_continuation_byte(before[prefix])) --prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    while (suffix > 0 && is_continuation_byte(before[before.size() - suffix])) --suffix;
    return ByteEdit{prefix, before.size() - suffix, std::string(after.substr(prefix, after.size() - suffix - prefix))};
}

LineSilencer::LineSilencer(std::string_view text) : text_(text), lines_(text), tokens_(py::tokenize(text)) {}

LineSilencer::~LineSilencer() = default;

std::optional<ByteEdit> LineSilencer::edit(std::size_t line, std::string_view code) const {
    const std::string_view text = text_;
    if (line == 0 || line > lines_.line_count()) return std::nullopt;
    const std::size_t start = lines_.line_start(line - 1);
    const std::size_t end = lines_.line_end(text, line - 1);
    if (!tokens_.errors.empty()) return std::nullopt;
    // Tokens do not overlap and come in source order: only the last one
    // that starts before the line's end can reach past it, and a comment on
    // the line is that last one. It is found by halving, so that each edit
    // costs the same however many tokens its line or the text holds.
    std::optional<py::Token> comment;
    const auto after = std::partition_point(tokens_.tokens.begin(), tokens_.tokens.end(),
                                            [&](const py::Token& token) { return token.start < end; });
    if (after != tokens_.tokens.begin()) {
        const py::Token& last = *std::prev(after);
        // A string that goes on past the line: a comment there would be text.
        if (last.end > end) return std::nullopt;
        if (last.kind == py::TokenKind::Comment && last.start >= start) comment = last;
    }
    std::string directive = "# nokel: ";
    directive += code;
    if (comment) {
        if (const std::optional<std::size_t> list_end = nokel_list_end(comment->text(text))) {
            const std::size_t at = comment->start + *list_end;
            std::string addition(1, ',');
            addition += code;
            return ByteEdit{at, at, std::move(addition)};
        }
    }
    // After the line's code, or after its comment: a directive may follow
    // the comment's own text.
    std::size_t code_end = end;
    while (code_end > start && is_space(text[code_end - 1])) --code_end;
    if (code_end > start && text[code_end - 1] == '\\') return std::nullopt;
    std::string replacement = code_end > start ? "  " : "";
    replacement += directive;
    return ByteEdit{code_end, end, std::move(replacement)};
}

std::optional<ByteEdit> silence_edit(std::string_view text, std::size_t line, std::string_view code) {
    return LineSilencer(text).edit(line, code);
}

} // namespace kel::lsp
