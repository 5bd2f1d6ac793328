// KELS02: a test module has more lines than its limit.
// The line count and what makes a test module live in util/modules.
#include <string_view>

#include "python/rules/registry.h"
#include "python/rules/util/modules.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "KELS02";
constexpr std::string_view kMessage = "Test module exceeds the line limit";
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kels02_rule{
    .code = kCode,
    .title = "Test module line limit",
    .summary = "A test module exceeds the configured line limit.",
    .fix_hint = "Split the test module into smaller focused test modules",
    .rationale = "A test file earns a larger budget than source, but past a couple of thousand lines it has usually merged several subjects and become hard to navigate to the case that failed.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = [](RuleContext& context) -> Violations {
        if (!is_test_module(context.path())) return {};
        return check_line_limit(context.path(), context.source(), context.settings().test_module_line_limit, kCode,
                                kMessage, &context.lines());
    },
};

} // namespace kel::rules
