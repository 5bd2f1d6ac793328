// The comment model of the comment rules: comment records, their grouping
// into wrapped multi-line blocks, and the questions those rules share about
// a block's header and its continuation lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/rules/context.h"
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

// True when `tokens` holds a comment.
bool has_comment_token(std::span<const py::Token> tokens);

// True when `token` (a comment) has a range inside `source` that starts and
// ends on character boundaries; collect_comments keeps only such tokens.
bool is_whole_comment(const py::Token& token, std::string_view source);

// One record per comment token of `tokens`, in token order. Tokens whose
// range is inverted or not on character boundaries are skipped.
std::vector<Comment> collect_comments(std::span<const py::Token> tokens, const SourceLines& lines);

// As collect_comments, into `comments` (emptied first), so that a caller
// can keep its memory from one text to the next.
void collect_comments(std::span<const py::Token> tokens, const SourceLines& lines, std::vector<Comment>& comments);

// The comment records of the check's tokens, which the comment rules share:
// collected on the first call of a check, into storage the caller keeps
// from one text to the next.
std::span<const Comment> check_comments(RuleContext& context);

// True when check_comments has collected the check's records already, so
// that a call costs nothing more.
bool comments_collected(RuleContext& context);

// True when `next` continues the block that `previous` (the comment before
// it) belongs to: it stands alone on the very next line, `previous` is not
// a bare `#`, and its body starts with white space.
bool continues_block(const Comment& previous, const Comment& next);

// Calls `fn(CommentBlock)` for each block of the comments, in source order
// (see continues_block).
template <class Fn>
void for_each_block(std::span<const Comment> comments, Fn&& fn) {
    std::size_t i = 0;
    while (i < comments.size()) {
        std::size_t k = i + 1;
        while (k < comments.size() && continues_block(comments[k - 1], comments[k])) ++k;
        fn(CommentBlock{comments.subspan(i, k - i)});
        i = k;
    }
}

// The blocks of for_each_block, as a list.
std::vector<CommentBlock> group_blocks(std::span<const Comment> comments);

// The body of a comment token's text `raw` (see Comment::body).
std::string_view comment_body(std::string_view raw);

// True when a comment with this body may continue a block: its body starts
// with white space (whether it does also depends on its line).
bool may_continue_block(std::string_view body);

// The length of the note prefix ("NOTE:", "TODO:", "XXX:") at the start of
// `text`, or 0 without one.
std::size_t note_prefix_length(std::string_view text);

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
