/*
 * Turns one macro list of rule names into both the declarations of the descriptors and the table
 * of their addresses, so the two cannot drift apart. Callers either walk the table in list order
 * or look up one descriptor by its code. The descriptors themselves are defined in the rules' own
 * source files and joined here by the linker.
 */
#include "python/rules/registry.h"

#include <array>

namespace kel::rules {

// Every rule, one line each, in the order the pipeline runs them and hands
// their findings on. Each name is the descriptor its rule's source file
// defines (`<code in lower case>_rule`).
#define KEL_RULES(RULE)                                                                                                \
    RULE(kelf01)                                                                                                       \
    RULE(kelf02)                                                                                                       \
    RULE(keln01)                                                                                                       \
    RULE(keln03)                                                                                                       \
    RULE(kelt04)                                                                                                       \
    RULE(kelt01)                                                                                                       \
    RULE(kelt02)                                                                                                       \
    RULE(keld04)                                                                                                       \
    RULE(keld06)                                                                                                       \
    RULE(keld05)                                                                                                       \
    RULE(keln02)                                                                                                       \
    RULE(keld02)                                                                                                       \
    RULE(keln04)                                                                                                       \
    RULE(kelt03)                                                                                                       \
    RULE(keld03)                                                                                                       \
    RULE(kels01)                                                                                                       \
    RULE(kels02)                                                                                                       \
    RULE(keld01)                                                                                                       \
    RULE(kelf04)                                                                                                       \
    RULE(kelf05)                                                                                                       \
    RULE(kelf03)

// `RULE(kelt04)` becomes `extern const RuleDescriptor kelt04_rule;`. The expansion has to stay in
// `kel::rules`, outside the unnamed namespace below, or it would declare different variables from
// the ones the rule files define.
#define KEL_DECLARE_RULE(name) extern const RuleDescriptor name##_rule;
KEL_RULES(KEL_DECLARE_RULE)
#undef KEL_DECLARE_RULE

namespace {

#define KEL_RULE_ADDRESS(name) &name##_rule,
// Addresses of static objects are constant expressions, so the table is built at compile time
// although the descriptors' contents are not visible here. A listed rule without a definition
// fails at link time; a rule left off the list is simply never reached through the table.
constexpr const RuleDescriptor* kPipeline[] = {KEL_RULES(KEL_RULE_ADDRESS)};
#undef KEL_RULE_ADDRESS

} // namespace

// The span views the static table, so it stays valid for the whole run and nothing is copied.
std::span<const RuleDescriptor* const> all_rules() { return kPipeline; }

const RuleDescriptor* find_descriptor(std::string_view code) {
    // A linear scan over this short list is enough. The comparison is exact and case-sensitive:
    // "KELT04" finds its rule, "kelt04" does not.
    for (const RuleDescriptor* rule : kPipeline) {
        if (rule->code == code) return rule;
    }
    // An unknown code is an ordinary result here, so callers must test the pointer before using
    // it.
    return nullptr;
}

} // namespace kel::rules
