/*
 * Reports each `return` in the walk index whose value is a non-empty tuple display. Both ways in,
 * the descriptor's `.check` and `check_tuple_returns`, end in `check_in_context`, which runs a
 * visitor over the context's walk and then takes the findings gathered in its sink.
 */
#include "python/rules/keld04_returns_tuples.h"

#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD04";
constexpr std::string_view kMessage = "Function returning multiple values must use a class, not a tuple";

// Only the outermost expression counts: `return a, b` and `return (a,)` match, while `return ()`
// has no elements and `return (a, b) if c else d` is a conditional expression, so neither of those
// does.
bool is_tuple_display(const py::Expr* value) {
    const auto* tuple = py::dyn_cast<py::Tuple>(value);
    return tuple != nullptr && !tuple->elts.empty();
}

// Looks at every `return` statement, in walk order.
class TupleReturnVisitor {
public:
    explicit TupleReturnVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::StmtKind::Return)) {
            const auto& ret = py::cast<py::Return>(walk[at].stmt());
            // The finding covers the whole statement, not just the tuple.
            if (is_tuple_display(ret.value)) report(ret.range);
        }
    }

    Violations take() { return sink_.take(); }

private:
    void report(py::Range at) {
        sink_.add(at, kCode, kMessage);
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    TupleReturnVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_tuple_returns(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

// `extern` is needed because a const at namespace scope otherwise has internal linkage;
// `constinit` demands constant initialization, so start-up order cannot matter.
extern constinit const RuleDescriptor keld04_rule{
    .code = kCode,
    .title = "No tuple returns",
    .summary = "A function returns a tuple of values instead of a named type.",
    .fix_hint = "Return a frozen dataclass or NamedTuple",
    .rationale = "A tuple names each value only by position, so a reordered or same-typed pair is unpacked wrong with nothing to complain until the bad value surfaces later.",
    .default_on = true,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
