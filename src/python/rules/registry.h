// The rule registry: every rule once, in the order the pipeline runs them.
// Each rule's own source file defines its descriptor; registry.cpp lists
// them. Everything that needs "all the rules" (the catalogue, the pipeline,
// `kel docs`, the tests that walk every rule, the stage benchmark) iterates
// `all_rules()`; nothing else spells a rule's code.
#pragma once

#include <span>
#include <string_view>

#include "core/violation.h"
#include "python/rules/context.h"

namespace kel::rules {

// What a rule's check reads besides the tree. The pipeline runs the rules
// that read tokens first, lets the tokens go, then runs the others; the
// findings still come in registry order.
enum class RuleInput { Tree, Tokens };

struct RuleDescriptor {
    std::string_view code;      // "KELD01"
    std::string_view title;     // its page's heading after "<code> - "
    std::string_view summary;   // one sentence with its period
    std::string_view fix_hint;  // imperative phrase without a final period
    std::string_view rationale; // why the rule exists, with its period
    bool default_on;            // reported when no `select` is configured
    bool fixable;               // `kel --fix` resolves its findings
    // Every message its findings carry. Its page is src/python/docs/<code>.md.
    std::span<const std::string_view> messages;
    RuleInput input;
    // The rule's findings in the file, suppressions not yet applied.
    Violations (*check)(RuleContext& context);
};

// Every rule, in pipeline order.
std::span<const RuleDescriptor* const> all_rules();

// The descriptor with exactly this code, or nullptr.
const RuleDescriptor* find_descriptor(std::string_view code);

} // namespace kel::rules
