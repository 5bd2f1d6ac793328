#include "python/rules/keln03_variable_naming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
        const auto skipped = [&](std::uint32_t i) { return (i >= skip_from) & (i < skip_to); };

        // Names are most of the steps looked at, so they are taken in runs
        // between the steps of the other items rather than merged with them
        // one by one. Each run is first sifted without branches for short
        // names in store context: a branch per name, mispredicted for every
        // fourth or so, would stall the loads of the names after it.
        const std::span<const std::uint32_t> names = walk.positions(py::ExprKind::Name);
        std::size_t next_name = 0;
        const auto names_before = [&](std::uint32_t limit) {
            std::array<std::uint32_t, 64> sifted;
            while (next_name < names.size() && names[next_name] < limit) {
                std::size_t count = 0;
                for (std::size_t k = 0; k < sifted.size() && next_name < names.size() && names[next_name] < limit;
                     ++k, ++next_name) {
                    const std::uint32_t i = names[next_name];
                    const auto& name = py::cast<py::Name>(walk[i].expr());
                    sifted[count] = i;
                    // A single character takes one to four bytes.
                    count += static_cast<std::size_t>((name.ctx == py::ExprContext::Store) &
                                                      (name.id.size() - 1 < 4) & !skipped(i));
                }
                for (std::size_t k = 0; k < count; ++k) {
                    const auto& name = py::cast<py::Name>(walk[sifted[k]].expr());
                    judge(name.id, name.range.start);
                }
            }
        };

        const std::array others = {walk.positions(py::StmtKind::Assign), walk.positions(py::WalkItem::Parameters),
                                   walk.positions(py::WalkItem::ExceptHandler)};
        py::for_each_position(others, [&](std::uint32_t i) {
            names_before(i);
            if (skipped(i)) return;
            const py::WalkStep& step = walk[i];
            switch (step.item) {
            case py::WalkItem::Stmt:
                if (declares_type_variable(py::cast<py::Assign>(step.stmt()))) {
                    // The value is the declaration's first child.
                    skip_from = walk[i + 1].end;
                    skip_to = step.end;
                }
                break;
            case py::WalkItem::Parameters: judge_parameters(step.parameters()); break;
            case py::WalkItem::ExceptHandler:
                if (step.except_handler().name.present()) judge(step.except_handler().name);
                break;
            case py::WalkItem::Expr:
            case py::WalkItem::Comprehension:
            case py::WalkItem::MatchCase:
            case py::WalkItem::Pattern:
            case py::WalkItem::TypeParam:
            case py::WalkItem::Keyword:
            case py::WalkItem::WithItem: break;
            }
        });
        names_before(walk.size());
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
