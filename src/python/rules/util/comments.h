// The comment model of the comment rules: comment records, their grouping
// into wrapped multi-line blocks, and the questions those rules share about
// a block's header and its continuation lines.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/rules/util/text.h"
#include "python/syntax/token.h"

namespace kel::rules {

inline constexpr std::string_view kCommentNeedsPrefix = "Comment must start with NOTE:, TODO:, or XXX:";
inline constexpr std::string_view kCommentNeedsCapital = "Comment must start with a capital letter";

// One comment token. `raw` and `body` are views into the source text.
struct Comment {
    std::string_view raw;  // from the first `#` to the end of the line, trailing white space included
    std::string_view body; // `raw` without its leading `#` marks and at most one space after them
    std::size_t line = 0;   // 1-based line of the first `#`
    std::size_t column = 0; // 1-based character column of the first `#`
    bool own_line = false;  // nothing but white space precedes the comment on its line
};

// A run of consecutive comments: a header and its continuation lines.
struct CommentBlock {
    std::span<const Comment> comments; // never empty

    const Comment& header() const { return comments.front(); }
    std::span<const Comment> continuations() const { return comments.subspan(1); }
};

// One record per comment token of `tokens`, in token order. Tokens whose
// range is inverted or not on character boundaries are skipped.
std::vector<Comment> collect_comments(std::span<const py::Token> tokens, const SourceLines& lines);

// Splits the comments into blocks, in source order. A comment continues the
// one before it when it stands alone on the very next line, the one before
// it is not a bare `#`, and its body starts with white space.
std::vector<CommentBlock> group_blocks(std::span<const Comment> comments);

// True when the comment, as a block header, is left alone by the comment
// rules: an interpreter line, a blank comment, a divider without letters or
// digits, an encoding declaration, or a tool directive.
bool is_exempt(const Comment& comment);

// The fault of a block header, or nothing when it is a sentence-case note
// (one of kCommentNeedsPrefix, kCommentNeedsCapital).
std::optional<std::string_view> header_fault(const Comment& comment);

// The column of the first word after the header's note prefix, counted as
// the column of the `#` plus the bytes up to that word; nothing without a
// note prefix.
std::optional<std::size_t> header_word_column(const Comment& comment);

// The comment's raw text with its first word moved to `target` (the `#`
// marks kept, the white space after them replaced by spaces); nothing for a
// blank comment.
std::optional<std::string> realign_raw(const Comment& comment, std::size_t target);

// The number of leading `#` marks of `raw`.
std::size_t count_marks(std::string_view raw);

// The byte column of a continuation's first word (the column of its `#`
// plus the bytes from the `#` to the word), or nothing when the comment
// holds only marks and white space.
std::optional<std::size_t> word_column(const Comment& comment);

} // namespace kel::rules
