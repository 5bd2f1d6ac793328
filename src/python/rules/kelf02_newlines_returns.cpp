/*
 * Turns the `before_return` places of the shared blank-line walk into KELF02 findings, one for
 * each place, in the order given. Which returns lack a blank line is settled by
 * `blank_line_places`; here each place only gains its rule code and message.
 */
#include "python/rules/kelf02_newlines_returns.h"

#include "python/rules/registry.h"
#include "python/rules/util/blank_lines.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELF02";
constexpr std::string_view kMessage = "Missing blank line before return";

// The findings at the places the shared blank-line walk found.
Violations check_in_context(RuleContext& context) {
    const std::vector<BlankLinePlace>& places = blank_line_places(context).before_return;
    Violations findings;
    findings.reserve(places.size());
    for (const BlankLinePlace& place : places) {
        findings.push_back(blank_line_finding(context, place, kCode, kMessage));
    }
    return findings;
}

} // namespace

// The context is local to this call, whereas the descriptor's check uses the one its caller passes
// in.
Violations check_blank_before_return(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

// External linkage has to be asked for, since a const at namespace scope is otherwise private to
// its source file.
extern constinit const RuleDescriptor kelf02_rule{
    .code = kCode,
    .title = "Missing blank line before a `return`",
    .summary = "A return directly follows another statement with no blank line separating them.",
    .fix_hint = "Add a blank line before the return, or run `kel --fix`",
    .rationale = "A blank line before the exit separates the value being returned from the work that produced it, so the result does not blend into the logic above it.",
    .default_on = true,
    .fixable = true,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations { return check_in_context(context); },
};

} // namespace kel::rules
