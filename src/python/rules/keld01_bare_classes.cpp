/*
 * Finds class definitions whose header declares nothing beyond `object`, and reports each at its
 * name. The context's walk index supplies the positions of the class definitions, is_bare judges
 * each one from its header alone, and the sink gathers the findings until they are taken. The
 * descriptor's check and the standalone function both end in check_in_context, so they apply the
 * same test.
 */
#include "python/rules/keld01_bare_classes.h"

#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD01";
constexpr std::string_view kMessage = "Class must extend a base or carry a decorator";

// `object`, or any attribute access ending in `.object`.
bool is_object_base(const py::Expr* base) {
    // Each cast gives null for another kind of node, so a base such as `Generic[T]` or a call
    // matches neither and counts as a real base.
    if (const auto* name = py::dyn_cast<py::Name>(base)) return name->id == "object";
    if (const auto* attr = py::dyn_cast<py::Attribute>(base)) return attr->attr.name == "object";
    return false;
}

// No decorator, no keyword in the header, and no base beyond `object`.
bool is_bare(const py::ClassDef& cls) {
    if (!cls.decorator_list.empty()) return false;
    // A keyword is enough even without a base: `class A(metaclass=M)` is not bare.
    if (!cls.keywords.empty()) return false;
    // An empty list falls through to true, so `class A:` is treated like `class A(object):`, while
    // `class A(object, B)` is cleared by `B`.
    for (const py::Expr* base : cls.bases) {
        if (!is_object_base(base)) return false;
    }
    return true;
}

// Looks at every class definition, in walk order.
class ClassVisitor {
public:
    explicit ClassVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::StmtKind::ClassDef)) {
            const auto& cls = py::cast<py::ClassDef>(walk[at].stmt());
            if (is_bare(cls)) report(cls);
        }
    }

    // Comes back empty when the context holds findings, since the sink then hands them to the
    // context.
    Violations take() { return sink_.take(); }

private:
    void report(const py::ClassDef& cls) {
        sink_.add(cls.name.range, kCode, kMessage, std::string(cls.name.name));
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    ClassVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_bare_classes(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keld01_rule{
    .code = kCode,
    .title = "Bare class must declare its shape",
    .summary = "A class has no base beyond object and no decorator.",
    .fix_hint = "Add a decorator or extend a base that defines the shape",
    .rationale = "A bare class forces a hand-rolled __init__ that invites heavy work on construction and hides the object's shape; a dataclass or base declares the fields and intent upfront.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
