#include "python/rules/keln03_variable_naming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELN03";
constexpr std::string_view kMessage = "Name must not be a single character";

// True when `name` is exactly one Unicode scalar value: one lead byte and
// nothing but continuation bytes after it.
bool is_single_character(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

bool is_type_variable_factory(std::string_view name) {
    return name == "TypeVar" || name == "NewType" || name == "ParamSpec" || name == "TypeVarTuple";
}

// `T = TypeVar("T")`, `P = typing.ParamSpec("P")` and the like: the targets
// of such an assignment name a type, not a variable.
bool declares_type_variable(const py::Assign& assign) {
    const auto* call = py::dyn_cast<py::Call>(assign.value);
    if (call == nullptr) return false;
    if (const auto* name = py::dyn_cast<py::Name>(call->func)) return is_type_variable_factory(name->id);
    if (const auto* attr = py::dyn_cast<py::Attribute>(call->func)) return is_type_variable_factory(attr->attr.name);
    return false;
}

// Judges every binding occurrence in walk order: names in store context,
// parameter names and `except ... as` names. Scopes are not tracked; each
// occurrence stands on its own.
class NameVisitor {
public:
    NameVisitor(std::string_view path, std::string_view source) : sink_(path, source) {}

    void check(const py::WalkIndex& walk) {
        // The targets of a type-variable declaration are passed over: the
        // steps from `skip_from` (the end of the declaration's value) to
        // `skip_to` (the end of the declaration).
        std::uint32_t skip_from = 0;
        std::uint32_t skip_to = 0;
        const std::array lists = {walk.positions(py::StmtKind::Assign), walk.positions(py::ExprKind::Name),
                                  walk.positions(py::WalkItem::Parameters), walk.positions(py::WalkItem::ExceptHandler)};
        py::for_each_position(lists, [&](std::uint32_t i) {
            if (i >= skip_from && i < skip_to) return;
            const py::WalkStep& step = walk[i];
            switch (step.item) {
            case py::WalkItem::Stmt:
                if (const auto* assign = py::dyn_cast<py::Assign>(&step.stmt());
                    assign != nullptr && declares_type_variable(*assign)) {
                    // The value is the declaration's first child.
                    skip_from = walk[i + 1].end;
                    skip_to = step.end;
                }
                break;
            case py::WalkItem::Expr:
                if (const auto* name = py::dyn_cast<py::Name>(&step.expr());
                    name != nullptr && name->ctx == py::ExprContext::Store) {
                    judge(name->id, name->range.start);
                }
                break;
            case py::WalkItem::Parameters: judge_parameters(step.parameters()); break;
            case py::WalkItem::ExceptHandler:
                if (step.except_handler().name.present()) judge(step.except_handler().name);
                break;
            case py::WalkItem::Comprehension:
            case py::WalkItem::MatchCase:
            case py::WalkItem::Pattern:
            case py::WalkItem::TypeParam:
            case py::WalkItem::Keyword:
            case py::WalkItem::WithItem: break;
            }
        });
    }

    Violations take() { return sink_.take(); }

private:
    void judge_parameters(const py::Arguments& args) {
        for (const py::Arg& arg : args.posonlyargs) judge(arg.name);
        for (const py::Arg& arg : args.args) judge(arg.name);
        if (args.vararg != nullptr) judge(args.vararg->name);
        for (const py::Arg& arg : args.kwonlyargs) judge(arg.name);
        if (args.kwarg != nullptr) judge(args.kwarg->name);
    }

    void judge(const py::Ident& ident) { judge(ident.name, ident.range.start); }

    void judge(std::string_view name, py::Offset at) {
        if (!is_single_character(name) || name == "_" || name == "e") return;
        sink_.add(at, kCode, kMessage, std::string(name));
    }

    FindingSink sink_;
};

} // namespace

Violations check_naming(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    NameVisitor visitor(path, source);
    visitor.check(py::walk_index_for(module, own_walk));
    return visitor.take();
}

} // namespace kel::rules
