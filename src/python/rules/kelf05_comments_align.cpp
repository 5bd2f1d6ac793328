#include "python/rules/kelf05_comments_align.h"

#include <vector>

#include "python/rules/util/comments.h"
#include "python/rules/util/findings.h"
#include "python/rules/util/text.h"
#include "python/rules/registry.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF05";
constexpr std::string_view kMessage = "Continuation line must align under the first word of the comment";

// A cheap test, on the text alone, that passes every text with a
// misaligned continuation: a comment with a note prefix and, somewhere after
// it, a comment whose body starts with white space. Every `#` is taken for
// the start of a comment running to the end of the text; a `#` inside a
// string, or a body longer than its comment, only lets more texts through.
bool may_have_misaligned(std::string_view source) {
    bool after_note = false;
    for (std::size_t at = source.find('#'); at != std::string_view::npos;) {
        const std::size_t marks = count_marks(source.substr(at));
        const std::string_view body = comment_body(source.substr(at));
        if (after_note && may_continue_block(body)) return true;
        if (!after_note) after_note = note_prefix_length(trim_start(body)) != 0;
        at = source.find('#', at + marks);
    }
    return false;
}

// Calls `fn(continuation, target)` for every continuation line of `block`
// whose first word does not stand at the column of its header's first
// word, in source order; the header is known to be well shaped.
template <class Fn>
void for_each_misaligned_in(const CommentBlock& block, Fn&& fn) {
    const auto target = header_word_column(block.header());
    if (!target) return;
    for (const Comment& continuation : block.continuations()) {
        const auto column = word_column(continuation);
        if (column && *column != *target) fn(continuation, *target);
    }
}

// As for_each_misaligned_in, over every block of the comments. Only wrapped
// notes with a well-shaped header are looked at.
template <class Fn>
void for_each_misaligned(std::span<const Comment> comments, Fn&& fn) {
    for_each_block(comments, [&](const CommentBlock& block) {
        if (block.comments.size() < 2) return;
        const Comment& header = block.header();
        if (is_exempt(header) || header_fault(header)) return;
        for_each_misaligned_in(block, fn);
    });
}

// The finding on `continuation`, a comment of `source` whose first word
// belongs at character column `target`: it ends where the comment token
// ends, and its edit realigns the comment, when the comment ends its line
// (at a line break, or at the end of the text).
Violation make_finding(std::string_view path, std::string_view source, const Comment& continuation,
                       std::size_t target) {
    Violation finding = finding_at(path, continuation.line, continuation.column, kCode, kMessage);
    finding.end_line = continuation.line;
    finding.end_column = continuation.column + py::count_characters(continuation.raw);
    const auto begin = static_cast<std::size_t>(continuation.raw.data() - source.data());
    const std::size_t end = begin + continuation.raw.size();
    if (end < source.size() && source[end] != '\n' && source[end] != '\r') return finding;
    if (auto replacement = realign_raw(continuation, target)) {
        finding.edits.push_back(TextEdit{.start = begin, .end = end, .start_line = continuation.line,
                                         .start_column = continuation.column, .end_line = finding.end_line,
                                         .end_column = finding.end_column, .replacement = std::move(*replacement)});
    }
    return finding;
}

Violations check_in_context(RuleContext& context) {
    // The test on the text only saves collecting the comments.
    if (!comments_collected(context) && !may_have_misaligned(context.source())) return {};
    Violations findings;
    const std::string_view source = context.source();
    for_each_misaligned(check_comments(context), [&](const Comment& continuation, std::size_t target) {
        findings.push_back(make_finding(context.path(), source, continuation, target));
    });
    return findings;
}

} // namespace

Violations check_comment_alignment(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    RuleContext context(path, source, parse);
    return check_in_context(context);
}

std::string fix_comment_alignment(std::string_view text) {
    if (!may_have_misaligned(text)) return std::string(text);
    const py::ParseResult parse = py::parse_module(text);
    if (!parse.ok()) return std::string(text);
    RuleContext context("", text, parse);
    // The findings' edits come in source order, at most one per line.
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t copied = 0;
    for (const Violation& finding : check_in_context(context)) {
        for (const TextEdit& edit : finding.edits) {
            out.append(text.substr(copied, edit.start - copied));
            out.append(edit.replacement);
            copied = edit.end;
        }
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelf05_rule{
    .code = kCode,
    .title = "Continuation-line alignment",
    .summary = "A comment continuation line does not begin at the column of the comment's first word.",
    .fix_hint = "Align the continuation under the comment's first word, or run `kel --fix`",
    .rationale = "A shared left edge makes a wrapped comment read as one paragraph, so the eye tracks it as a single thought instead of stray fragments.",
    .default_on = true,
    .fixable = true,
    .messages = kMessages,
    .input = RuleInput::Tokens,
    .check = [](RuleContext& context) -> Violations { return check_in_context(context); },
};

} // namespace kel::rules
