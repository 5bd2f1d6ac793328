/*
 * Reports private functions that stand above public definitions of their own scope, and says how
 * many follow. Each scope of OrderedScopes is handled by itself: a backward pass counts the public
 * definitions after each position, then a forward pass reports from those counts, which keeps the
 * work linear in the scope's size.
 */
#include "python/rules/keld02_private_ordering.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD02";
constexpr std::string_view kMessage = "Private function must be placed below all public functions";

class OrderingChecker {
public:
    explicit OrderingChecker(RuleContext& context) : sink_(context) {}

    void check_module(const OrderedScopes& scopes) {
        for (std::size_t scope = 0; scope < scopes.size(); ++scope) check_scope(scopes.definitions(scope));
    }

    Violations take() { return sink_.take(); }

private:
    // A class is never private here, whatever its name: `class _Base` is not reported, and it
    // counts as public for the functions above it.
    static bool is_private_function(const OrderedDefinition& def) { return !def.is_class && def.is_private; }

    // Reports each private function that has public definitions (classes,
    // and functions whose name is not private) after it, with their number;
    // the counts come from one backward pass.
    void check_scope(std::span<const OrderedDefinition> defs) {
        public_after_.assign(defs.size(), 0);
        std::size_t seen = 0;
        // The test comes before the decrement, so the body sees the last index down to 0, and an
        // empty scope never enters it.
        for (std::size_t i = defs.size(); i-- > 0;) {
            // Stored before the definition itself is counted. For `_a`, `B`, `_c`, `d` the counts
            // from the end are 0, 1, 1, 2, so `_a` is reported with 2 and `_c` with 1.
            public_after_[i] = seen;
            if (!is_private_function(defs[i])) ++seen;
        }
        // Going forward again puts the findings in the order of the definitions.
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (is_private_function(defs[i]) && public_after_[i] > 0) report(defs[i], public_after_[i]);
        }
    }

    // `count` is at least 1 here, as a private function with nothing public below it is filtered
    // out by the caller.
    void report(const OrderedDefinition& def, std::size_t count) {
        std::string detail(def.name);
        detail += " is above ";
        detail += std::to_string(count);
        detail += count == 1 ? " public definition; move it below them" : " public definitions; move it below them";
        sink_.add(def.name_range, kCode, kMessage, std::move(detail));
    }

    std::vector<std::size_t> public_after_;
    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    OrderingChecker checker(context);
    checker.check_module(context.ordered_scopes());
    return checker.take();
}

} // namespace

Violations check_ordering(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keld02_rule{
    .code = kCode,
    .title = "Private functions below public",
    .summary = "A public function or class is defined below a private function in the same scope.",
    .fix_hint = "Move the private function below all public functions",
    .rationale = "Reading top to bottom, a scope should open with its public surface and descend into private mechanics, so you learn what it does before how.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
