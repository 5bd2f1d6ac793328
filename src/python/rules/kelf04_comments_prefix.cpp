/*
 * Checks that each non-exempt block of comments opens with a well-formed header and ends with a
 * period, giving at most one finding per block. The direct call and the rule descriptor's lambda
 * meet in check_in_context, which gathers the comments from a RuleContext and passes them on block
 * by block. The period is looked at only once the header has passed, so a faulty header hides a
 * missing period.
 */
#include "python/rules/kelf04_comments_prefix.h"

#include <span>
#include <vector>

#include "python/rules/util/comments.h"
#include "python/rules/util/findings.h"
#include "python/rules/util/text.h"
#include "python/rules/registry.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF04";
constexpr std::string_view kNeedsPeriod = "Comment must end with a period";

bool is_closer(char c) { return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}' || c == '`'; }
bool is_sentence_end(char c) { return c == '.' || c == '!' || c == '?'; }

// True when the comment's text ends a sentence, closing quotes and brackets
// after the sentence end allowed.
bool ends_sentence(const Comment& comment) {
    // For `see "x."` the quote is stripped and the period found. A body of closers alone ends up
    // empty and fails.
    std::string_view text = trim_end(comment.body);
    while (!text.empty() && is_closer(text.back())) text.remove_suffix(1);
    return !text.empty() && is_sentence_end(text.back());
}

// The finding on `comment`, which ends where the comment token ends.
Violation make_finding(std::string_view path, const Comment& comment, std::string_view message) {
    Violation finding = finding_at(path, comment.line, comment.column, kCode, message);
    finding.end_line = comment.line;
    // A comment at column 4 with 10 characters ends at 14, just past its last character.
    finding.end_column = comment.column + py::count_characters(comment.raw);
    return finding;
}

// This rule's findings among the comments, in source order.
void add_shape_findings(std::string_view path, std::span<const Comment> comments, Violations& findings) {
    if (comments.empty()) return;
    // Nearly every block that is not exempt is a finding.
    findings.reserve(comments.size());
    for_each_block(comments, [&](const CommentBlock& block) {
        const Comment& header = block.header();
        // The header alone decides exemption, for the whole block.
        if (is_exempt(header)) return;
        if (const auto fault = header_fault(header)) {
            findings.push_back(make_finding(path, header, *fault));
            return;
        }
        // In a block of one this is the header itself; in a wrapped block earlier lines may end
        // without a period. Blocks must not be empty, since back() would then be undefined.
        const Comment& last = block.comments.back();
        if (!ends_sentence(last)) findings.push_back(make_finding(path, last, kNeedsPeriod));
    });
}

Violations comment_shape_findings(std::string_view path, std::span<const Comment> comments) {
    Violations findings;
    add_shape_findings(path, comments, findings);
    return findings;
}

} // namespace

namespace {

Violations check_in_context(RuleContext& context) {
    if (!has_comment_token(context.tokens())) return {};
    return comment_shape_findings(context.path(), check_comments(context));
}

} // namespace

Violations check_comment_shape(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    RuleContext context(path, source, parse);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kCommentNeedsPrefix, kCommentNeedsCapital, kNeedsPeriod};
} // namespace

// A const at namespace scope has internal linkage unless declared extern; constinit makes the
// descriptor ready before any dynamic initializer runs.
extern constinit const RuleDescriptor kelf04_rule{
    .code = kCode,
    .title = "Comment shape",
    .summary = "A comment is not shaped as a sentence-case NOTE, TODO, or XXX note ending with a period.",
    .fix_hint = "Prefix with NOTE, TODO, or XXX in sentence case ending with a period",
    .rationale = "The prefix states intent - explain, defer, or warn - and the sentence shape keeps a comment a complete thought rather than a fragment where stale notes hide.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tokens,
    .check = [](RuleContext& context) -> Violations { return check_in_context(context); },
};

} // namespace kel::rules
