#include "python/rules/context.h"

#include "python/rules/kelf01_newlines_blocks.h"
#include "python/rules/kelf04_comments_prefix.h"

namespace kel::rules {

BlankLineFindings& RuleContext::blank_lines() {
    if (!blank_lines_) blank_lines_.emplace(check_blank_lines(path_, parse_.module, source_));
    return *blank_lines_;
}

TokenRuleFindings& RuleContext::token_rules() {
    if (!token_rules_) token_rules_.emplace(check_token_rules(path_, parse_, source_));
    return *token_rules_;
}

} // namespace kel::rules
