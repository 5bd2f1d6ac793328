#include "python/rules/util/comments.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kel::rules {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// True when `text` is nothing but spaces (the indentation before most
// comments that stand alone), eight at a time.
bool is_space_run(std::string_view text) {
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word != kEightSpaces) return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] != ' ') return false;
    }
    return true;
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
        if (s[i] < 0x80) {
            if (is_alphanumeric(s[i])) return true;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && is_alphanumeric(c)) return true;
    }
    return false;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_lowered(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        if (lower_ascii(text[i]) != lower_prefix[i]) return false;
    }
    return true;
}

// True when the trimmed text, with ASCII capitals lowered, begins with a
// tool directive. The directives are looked up by their first letter.
bool is_directive(std::string_view text) {
    if (text.empty()) return false;
    const auto any = [text](std::initializer_list<std::string_view> prefixes) {
        for (const std::string_view prefix : prefixes) {
            if (starts_with_lowered(text, prefix)) return true;
        }
        return false;
    };
    switch (lower_ascii(text.front())) {
    case 't': return any({"type:"});
    case 'n': return any({"noqa", "nosec", "nokel"});
    case 'p': return any({"pragma:", "pylint:", "pyright:"});
    case 'm': return any({"mypy:"});
    case 'r': return any({"ruff:"});
    case 'f': return any({"fmt:", "flake8:"});
    case 'i': return any({"isort:"});
    case 'y': return any({"yapf:"});
    case 'k': return any({"kel:"});
    default: return false;
    }
}

} // namespace

std::size_t note_prefix_length(std::string_view text) {
    if (text.starts_with("NOTE:") || text.starts_with("TODO:")) return 5;
    if (text.starts_with("XXX:")) return 4;
    return 0;
}

std::size_t count_marks(std::string_view raw) {
    std::size_t h = 0;
    while (h < raw.size() && raw[h] == '#') ++h;
    return h;
}

std::string_view comment_body(std::string_view raw) {
    std::string_view body = raw.substr(count_marks(raw));
    if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    return body;
}

bool has_comment_token(std::span<const py::Token> tokens) {
    for (const py::Token& token : tokens) {
        if (token.kind == py::TokenKind::Comment) return true;
    }
    return false;
}

bool is_whole_comment(const py::Token& token, std::string_view source) {
    if (token.start > token.end || token.end > source.size()) return false;
    if (token.start < source.size() && is_continuation_byte(source[token.start])) return false;
    return token.end >= source.size() || !is_continuation_byte(source[token.end]);
}

namespace {

// The records of one check, and whether they have been collected.
struct CheckComments {
    bool collected = false;
};

} // namespace

std::span<const Comment> check_comments(RuleContext& context) {
    // The records of one text at a time, kept from text to text by the
    // caller: a large list would otherwise be grown, and its memory met
    // fresh, for every text.
    std::vector<Comment>& comments = context.buffer<std::vector<Comment>>();
    CheckComments& check = context.for_this_check<CheckComments>();
    if (!check.collected) {
        const SourceLines lines(context.source(), context.lines());
        collect_comments(context.tokens(), lines, comments);
        check.collected = true;
    }
    return comments;
}

bool comments_collected(RuleContext& context) { return context.for_this_check<CheckComments>().collected; }

std::vector<Comment> collect_comments(std::span<const py::Token> tokens, const SourceLines& lines) {
    std::vector<Comment> comments;
    collect_comments(tokens, lines, comments);
    return comments;
}

void collect_comments(std::span<const py::Token> tokens, const SourceLines& lines, std::vector<Comment>& comments) {
    comments.clear();
    const std::string_view source = lines.source();
    const LineTexts& texts = lines.texts();
    // Comments come in source order: each line is looked for from the
    // last one on (LineTexts::line_of), a few lines one by one and then by
    // halving, so that the lines between sparse comments are not walked.
    py::for_each_comment_token(tokens, [&](const py::Token& token) {
        if (!is_whole_comment(token, source)) return;

        // The record is filled where it stays: a copy of a record built
        // beside it would reread its last word just after a one-byte write.
        Comment& comment = comments.emplace_back();
        comment.raw = source.substr(token.start, token.end - token.start);
        comment.body = comment_body(comment.raw);
        const std::size_t at = texts.line_of(token.start);
        // Line 1 starts past a byte-order mark, which a comment never starts in.
        const std::uint32_t line_start = std::min<std::uint32_t>(texts.start(at), token.start);
        const std::string_view before = source.substr(line_start, token.start - line_start);
        comment.line = at;
        if (is_space_run(before)) {
            // Indentation of spaces: a character per byte.
            comment.column = 1 + before.size();
            comment.own_line = true;
        } else {
            comment.column = 1 + py::count_characters(before);
            comment.own_line = is_blank(before);
        }
    });
}

bool may_continue_block(std::string_view body) {
    const std::int32_t first = first_code_point(body);
    return first >= 0 && is_white_space(static_cast<char32_t>(first));
}

bool continues_block(const Comment& previous, const Comment& next) {
    if (!next.own_line || next.line != previous.line + 1) return false;
    // A bare `#` ends its block and is never continued.
    if (previous.body.empty() || next.body.empty()) return false;
    return may_continue_block(next.body);
}

std::vector<CommentBlock> group_blocks(std::span<const Comment> comments) {
    std::vector<CommentBlock> blocks;
    for_each_block(comments, [&](const CommentBlock& block) { blocks.push_back(block); });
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
    return is_directive(text);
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
