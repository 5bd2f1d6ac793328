#include "python/rules/keln02_privacy_only_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELN02";
constexpr std::string_view kClassMessage = "Only functions may be private; a class must be public";
constexpr std::string_view kNameMessage = "Only functions may be private; this name must be public";

// What kind of statement list a statement sits in. Branches of compound
// statements take the kind of the list that holds the compound statement.
enum class Scope { Module, Class, Function };

bool is_dunder(std::string_view name) { return name.starts_with("__") && name.ends_with("__"); }

// `_x`, `__x` and `_X_` are private; `_`, `__` and `__all__` are not.
bool is_private(std::string_view name) { return name.size() > 1 && name.front() == '_' && !is_dunder(name); }

// An upper-case constant: past its leading underscores it has at least one
// alphabetic character and no lower-case one (Unicode properties).
bool is_constant_name(std::string_view name) {
    std::size_t start = name.find_first_not_of('_');
    if (start == std::string_view::npos) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    auto i = static_cast<std::int32_t>(start);
    bool alphabetic = false;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue;
        if (u_isULowercase(c)) return false;
        if (u_isUAlphabetic(c)) alphabetic = true;
    }
    return alphabetic;
}

// Looks at the class definitions and the assignments, in walk order, which
// lists statements before the statements nested in them. A statement's
// scope is that of the innermost definition whose steps hold it.
class PrivacyCheck {
public:
    explicit PrivacyCheck(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        const auto classes = walk.positions(py::StmtKind::ClassDef);
        const auto functions = walk.positions(py::StmtKind::FunctionDef);
        const auto assigns = walk.positions(py::StmtKind::Assign);
        const auto annotated = walk.positions(py::StmtKind::AnnAssign);
        constexpr std::uint32_t kNone = ~std::uint32_t{0};
        const auto at = [kNone](std::span<const std::uint32_t> steps, std::size_t k) {
            return k < steps.size() ? steps[k] : kNone;
        };
        std::size_t c = 0;
        std::size_t f = 0;
        std::size_t a = 0;
        std::size_t n = 0;
        while (true) {
            const std::uint32_t next_class = at(classes, c);
            const std::uint32_t next_function = at(functions, f);
            const std::uint32_t next_definition = std::min(next_class, next_function);
            const std::uint32_t next_assign = at(assigns, a);
            const std::uint32_t next_annotated = at(annotated, n);
            const std::uint32_t i = std::min({next_definition, next_assign, next_annotated});
            if (i == kNone) return;
            while (!open_.empty() && open_.back().end <= i) open_.pop_back();
            const Scope scope = open_.empty() ? Scope::Module : open_.back().scope;
            const py::WalkStep& step = walk[i];
            if (i == next_class) {
                ++c;
                const auto& def = py::cast<py::ClassDef>(step.stmt());
                if (is_private(def.name.name)) report(kClassMessage, def.name.name, def.name.range);
                open_.push_back({step.end, Scope::Class});
            } else if (i == next_function) {
                ++f;
                open_.push_back({step.end, Scope::Function});
            } else if (scope == Scope::Function) {
                // Names bound in a function are its locals. Every assignment
                // up to the next definition or the end of the innermost
                // function is one of them, so they are passed over without
                // looking at their nodes.
                const std::uint32_t limit = std::min(next_definition, open_.back().end);
                a = py::skip_to_position(assigns, a, limit);
                n = py::skip_to_position(annotated, n, limit);
            } else if (i == next_assign) {
                ++a;
                for (const py::Expr* target : py::cast<py::Assign>(step.stmt()).targets) judge_target(target, scope);
            } else {
                ++n;
                judge_target(py::cast<py::AnnAssign>(step.stmt()).target, scope);
            }
        }
    }

    Violations take() { return sink_.take(); }

private:
    // A definition whose steps end before `end`, and the scope of its body.
    struct Open {
        std::uint32_t end;
        Scope scope;
    };

    // Names inside tuple and list targets are judged one by one; starred,
    // attribute and subscript targets are not judged.
    void judge_target(const py::Expr* target, Scope scope) {
        if (target == nullptr) return;
        if (const auto* tuple = py::dyn_cast<py::Tuple>(target)) {
            for (const py::Expr* elt : tuple->elts) judge_target(elt, scope);
        } else if (const auto* list = py::dyn_cast<py::ListExpr>(target)) {
            for (const py::Expr* elt : list->elts) judge_target(elt, scope);
        } else if (const auto* name = py::dyn_cast<py::Name>(target)) {
            if (!is_private(name->id)) return;
            // In a class body only constants are flagged; other private
            // names there are per-instance state.
            if (scope == Scope::Class && !is_constant_name(name->id)) return;
            report(kNameMessage, name->id, name->range);
        }
    }

    void report(std::string_view message, std::string_view name, py::Range at) {
        sink_.add(at, kCode, message, std::string(name));
    }

    FindingSink sink_;
    std::vector<Open> open_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    PrivacyCheck check(context);
    check.check(context.walk());
    return check.take();
}

} // namespace

Violations check_privacy(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kClassMessage, kNameMessage};
} // namespace

extern constinit const RuleDescriptor keln02_rule{
    .code = kCode,
    .title = "Only functions may be private",
    .summary = "A class, a module-level name, or a class-level constant is marked private with a leading underscore.",
    .fix_hint = "Make the name public",
    .rationale = "A private class contradicts itself the moment a public signature names it, and a private constant only hides a knob a test or caller needs to read.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
