// KELS01: a module that is not a test module has more lines than its limit.
// The line count and what makes a test module live in util/modules.
#include <string_view>

#include "python/rules/registry.h"
#include "python/rules/util/modules.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELS01";
constexpr std::string_view kMessage = "Module exceeds the line limit";
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kels01_rule{
    .code = kCode,
    .title = "Module line limit",
    .summary = "A non-test module exceeds the configured line limit.",
    .fix_hint = "Split the module into smaller focused modules",
    .rationale = "Length is a reliable proxy for how many responsibilities a file has taken on, and past a few hundred lines it stops fitting in a reader's head and unrelated changes start colliding.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations {
        if (is_test_module(context.path())) return {};
        return check_line_limit(context.path(), context.source(), context.settings().module_line_limit, kCode, kMessage,
                                &context.lines());
    },
};

} // namespace kel::rules
