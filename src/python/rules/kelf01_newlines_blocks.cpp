/*
 * Turns the `after_block` places of the shared blank-line walk into KELF01 findings, one per place
 * and in the same order. The places come from `blank_line_places`, so the code here settles only
 * the rule code and the wording. `check_blank_after_block` builds a context for a single call,
 * while the descriptor's check works on the one it is handed.
 */
#include "python/rules/kelf01_newlines_blocks.h"

#include "python/rules/registry.h"
#include "python/rules/util/blank_lines.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF01";
constexpr std::string_view kAfterBlock = "Missing blank line after indented block";
constexpr std::string_view kBeforeClause = "Missing blank line before continuation clause";

// The findings at the places the shared blank-line walk found.
Violations check_in_context(RuleContext& context) {
    const std::vector<BlankLinePlace>& places = blank_line_places(context).after_block;
    Violations findings;
    findings.reserve(places.size());
    for (const BlankLinePlace& place : places) {
        // One rule carries two messages: a place with `before_clause` set gets the
        // continuation-clause wording, and any other place gets the block wording.
        findings.push_back(blank_line_finding(context, place, kCode, place.before_clause ? kBeforeClause : kAfterBlock));
    }
    return findings;
}

} // namespace

Violations check_blank_after_block(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
// Holds both texts the check can emit, so a wording added there belongs here too.
constexpr std::string_view kMessages[] = {kAfterBlock, kBeforeClause};
} // namespace

extern constinit const RuleDescriptor kelf01_rule{
    .code = kCode,
    .title = "Missing blank line after an indented block",
    .summary = "A statement follows an indented block, or a continuation clause follows its block, with no blank line separating them.",
    .fix_hint = "Add a blank line after the indented block or before the continuation clause, or run `kel --fix`",
    .rationale = "A blank line marks where one branch of logic ends, so the block and the code around it do not read as one undifferentiated run.",
    .default_on = true,
    .fixable = true,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations { return check_in_context(context); },
};

} // namespace kel::rules
