#include "python/rules/util/comments.h"

#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kel::rules {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `count` characters of `line` (a character starts at every byte
// that is not a UTF-8 continuation byte, as the line index counts them).
std::string_view first_characters(std::string_view line, std::size_t count) {
    std::size_t seen = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        if (is_continuation_byte(line[i])) continue;
        if (seen == count) break;
        ++seen;
    }
    return line.substr(0, i);
}

bool is_alphanumeric(UChar32 c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const std::int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool has_alphanumeric(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && is_alphanumeric(c)) return true;
    }
    return false;
}

// Tool directives, in lower case; a comment matches when its trimmed text,
// with ASCII capitals lowered, begins with one of them.
constexpr std::array<std::string_view, 14> kDirectivePrefixes = {
    "type:", "noqa", "pragma:", "pylint:", "mypy:", "ruff:", "fmt:",
    "isort:", "yapf:", "nosec", "pyright:", "flake8:", "nokel", "kel:",
};

bool starts_with_lowered(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

// The length of the note prefix ("NOTE:", "TODO:", "XXX:") at the start of
// `text`, or 0 without one.
std::size_t note_prefix_length(std::string_view text) {
    if (text.starts_with("NOTE:") || text.starts_with("TODO:")) return 5;
    if (text.starts_with("XXX:")) return 4;
    return 0;
}

} // namespace

std::size_t count_marks(std::string_view raw) {
    std::size_t h = 0;
    while (h < raw.size() && raw[h] == '#') ++h;
    return h;
}

std::vector<Comment> collect_comments(std::span<const py::Token> tokens, const SourceLines& lines) {
    const std::string_view source = lines.source();
    std::vector<Comment> comments;
    for (const py::Token& token : tokens) {
        if (token.kind != py::TokenKind::Comment) continue;
        if (token.start > token.end || token.end > source.size()) continue;
        if (token.start < source.size() && is_continuation_byte(source[token.start])) continue;
        if (token.end < source.size() && is_continuation_byte(source[token.end])) continue;

        Comment comment;
        comment.raw = source.substr(token.start, token.end - token.start);
        const auto [line, column] = lines.position_of(token.start);
        comment.line = line;
        comment.column = column;
        if (lines.texts().has(line)) {
            comment.own_line = is_blank(first_characters(lines.texts()[line], column - 1));
        }
        std::string_view body = comment.raw.substr(count_marks(comment.raw));
        if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
        comment.body = body;
        comments.push_back(comment);
    }
    return comments;
}

std::vector<CommentBlock> group_blocks(std::span<const Comment> comments) {
    const auto continues = [](const Comment& previous, const Comment& next) {
        if (!next.own_line || next.line != previous.line + 1) return false;
        // A bare `#` ends its block and is never continued.
        if (previous.body.empty() || next.body.empty()) return false;
        const std::int32_t first = first_code_point(next.body);
        return first >= 0 && is_white_space(static_cast<char32_t>(first));
    };
    std::vector<CommentBlock> blocks;
    std::size_t i = 0;
    while (i < comments.size()) {
        std::size_t k = i + 1;
        while (k < comments.size() && continues(comments[k - 1], comments[k])) ++k;
        blocks.push_back(CommentBlock{comments.subspan(i, k - i)});
        i = k;
    }
    return blocks;
}

bool is_exempt(const Comment& comment) {
    if (comment.line == 1 && comment.column == 1 && comment.body.starts_with('!')) return true;
    const std::string_view text = trim(comment.body);
    if (text.empty() || !has_alphanumeric(text)) return true;
    if ((comment.line == 1 || comment.line == 2) &&
        (text.find("coding:") != std::string_view::npos || text.find("coding=") != std::string_view::npos)) {
        return true;
    }
    for (const std::string_view prefix : kDirectivePrefixes) {
        if (starts_with_lowered(text, prefix)) return true;
    }
    return false;
}

std::optional<std::string_view> header_fault(const Comment& comment) {
    const std::string_view text = trim_start(comment.body);
    const std::size_t prefix = note_prefix_length(text);
    if (prefix == 0) return kCommentNeedsPrefix;
    const std::string_view rest = trim_start(text.substr(prefix));
    if (rest.empty()) return std::nullopt;
    const UChar32 first = first_code_point(rest);
    if (first >= 0 && u_isUAlphabetic(first) && !u_isUUppercase(first)) return kCommentNeedsCapital;
    return std::nullopt;
}

std::optional<std::size_t> header_word_column(const Comment& comment) {
    const std::string_view text = trim_start(comment.raw.substr(count_marks(comment.raw)));
    const std::size_t prefix = note_prefix_length(text);
    if (prefix == 0) return std::nullopt;
    const std::string_view rest = trim_start(text.substr(prefix));
    return comment.column + (comment.raw.size() - rest.size());
}

std::optional<std::size_t> word_column(const Comment& comment) {
    const std::string_view rest = trim_start(comment.raw.substr(count_marks(comment.raw)));
    if (rest.empty()) return std::nullopt;
    return comment.column + (comment.raw.size() - rest.size());
}

std::optional<std::string> realign_raw(const Comment& comment, std::size_t target) {
    const std::size_t marks = count_marks(comment.raw);
    const std::string_view rest = trim_start(comment.raw.substr(marks));
    if (rest.empty()) return std::nullopt;
    const std::size_t spaces = target >= comment.column + marks ? target - comment.column - marks : 0;
    std::string out;
    out.reserve(marks + spaces + rest.size());
    out.append(marks, '#');
    out.append(spaces, ' ');
    out.append(rest);
    return out;
}

} // namespace kel::rules
