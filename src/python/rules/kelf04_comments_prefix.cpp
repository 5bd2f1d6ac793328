#include "python/rules/kelf04_comments_prefix.h"

#include <span>
#include <vector>

#include "python/rules/kelf03_string_continuation.h"
#include "python/rules/kelf05_comments_align.h"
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
    std::string_view text = trim_end(comment.body);
    while (!text.empty() && is_closer(text.back())) text.remove_suffix(1);
    return !text.empty() && is_sentence_end(text.back());
}

Violation make_finding(std::string_view path, const Comment& comment, std::string_view message) {
    return finding_at(path, comment.line, comment.column, kCode, message);
}

// Calls `well_shaped(block)` for every block whose header is neither exempt
// nor faulty, after this rule's finding on it, if any, is in `findings`.
template <class Fn>
void add_shape_findings(std::string_view path, std::span<const Comment> comments, Violations& findings,
                        Fn&& well_shaped) {
    if (comments.empty()) return;
    // Nearly every block that is not exempt is a finding.
    findings.reserve(comments.size());
    for_each_block(comments, [&](const CommentBlock& block) {
        const Comment& header = block.header();
        if (is_exempt(header)) return;
        if (const auto fault = header_fault(header)) {
            findings.push_back(make_finding(path, header, *fault));
            return;
        }
        const Comment& last = block.comments.back();
        if (!ends_sentence(last)) findings.push_back(make_finding(path, last, kNeedsPeriod));
        well_shaped(block);
    });
}

Violations comment_shape_findings(std::string_view path, std::span<const Comment> comments) {
    Violations findings;
    add_shape_findings(path, comments, findings, [](const CommentBlock&) {});
    return findings;
}

} // namespace

Violations check_comment_shape(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    if (!has_comment_token(parse.tokens)) return {};
    const SourceLines lines(source);
    return comment_shape_findings(path, collect_comments(parse.tokens, lines));
}

namespace {

// The token rules' pass with the text's line index; the comment records go
// into `comments`.
TokenRuleFindings token_pass(std::string_view path, const py::ParseResult& parse, std::string_view source,
                             const py::LineMap& map, std::vector<Comment>& comments) {
    const SourceLines lines(source, map);
    collect_comments(parse.tokens, lines, comments);
    TokenRuleFindings findings;
    // Both comment rules judge a block's header the same way, so one pass
    // over the blocks serves both.
    add_shape_findings(path, comments, findings.comment_shape, [&](const CommentBlock& block) {
        add_block_alignment_findings(path, block, findings.comment_alignment);
    });
    findings.string_continuation = check_string_continuation(path, parse, source);
    return findings;
}

} // namespace

TokenRuleFindings& RuleContext::token_rules() {
    if (!token_rules_) {
        if (parse_ == nullptr) return token_rules_.emplace();
        // The records of one text at a time, kept from text to text by the
        // caller: a large list would otherwise be grown, and its memory met
        // fresh, for every text.
        token_rules_.emplace(token_pass(path_, *parse_, source_, lines(), buffer<std::vector<Comment>>()));
    }
    return *token_rules_;
}

TokenRuleFindings check_token_rules(std::string_view path, const py::ParseResult& parse, std::string_view source) {
    const py::LineMap map(source);
    std::vector<Comment> comments;
    return token_pass(path, parse, source, map, comments);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kCommentNeedsPrefix, kCommentNeedsCapital, kNeedsPeriod};
} // namespace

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
    .check = [](RuleContext& context) -> Violations {
        return std::move(context.token_rules().comment_shape);
    },
};

} // namespace kel::rules
