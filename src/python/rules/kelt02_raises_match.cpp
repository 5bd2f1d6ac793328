#include "python/rules/kelt02_raises_match.h"

#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT02";
constexpr std::string_view kMessage = "pytest.raises must not use match=, assert the full error message";

bool is_name(const py::Expr* expr, std::string_view id) {
    const auto* name = py::dyn_cast<py::Name>(expr);
    return name != nullptr && name->id == id;
}

// `raises(...)` whatever `raises` is bound to, or `pytest.raises(...)` on the
// plain name `pytest`; imports are not consulted.
bool is_raises_call(const py::Call& call) {
    if (is_name(call.func, "raises")) return true;
    const auto* attribute = py::dyn_cast<py::Attribute>(call.func);
    return attribute != nullptr && attribute->attr.name == "raises" && is_name(attribute->value, "pytest");
}

// Looks at every call, in walk order.
class RaisesMatchVisitor {
public:
    explicit RaisesMatchVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::ExprKind::Call)) {
            const auto& call = py::cast<py::Call>(walk[at].expr());
            // Most calls pass no keyword: their callee is not looked at.
            if (call.keywords.empty() || !is_raises_call(call)) continue;
            // `**options` unpackings have no name and are passed over.
            for (const py::Keyword& keyword : call.keywords) {
                if (keyword.arg.name == "match") {
                    report(keyword.range);
                    break;
                }
            }
        }
    }

    Violations take() { return sink_.take(); }

private:
    void report(py::Range range) {
        sink_.add(range, kCode, kMessage);
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    RaisesMatchVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_raises_match(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelt02_rule{
    .code = kCode,
    .title = "No match= on pytest.raises",
    .summary = "A pytest.raises call narrows the expected exception with a match= keyword.",
    .fix_hint = "Bind the exception and assert the full message",
    .rationale = "match= only checks a substring, so a typo or a wrong value elsewhere in the message slips through; asserting the full message catches any drift.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
