#include "python/rules/keln03_variable_naming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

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
    explicit NameVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        // The targets of a type-variable declaration are passed over: the
        // steps from the end of the declaration's value to the end of the
        // declaration. Assignments never nest, so these stretches come in
        // order, one after the other.
        skipped_.clear();
        for (const std::uint32_t i : walk.positions(py::StmtKind::Assign)) {
            // The value is the assignment's first child; only a call can
            // declare a type variable, and the step tells without the node.
            if (!walk[i + 1].is(py::ExprKind::Call)) continue;
            if (declares_type_variable(py::cast<py::Assign>(walk[i].stmt()))) {
                skipped_.push_back({walk[i + 1].end, walk[i].end});
            }
        }
        // The steps are asked about in increasing order, so one cursor
        // serves.
        std::size_t stretch = 0;
        const auto skipped = [&](std::uint32_t i) {
            while (stretch < skipped_.size() && skipped_[stretch].end <= i) ++stretch;
            return stretch < skipped_.size() && skipped_[stretch].begin <= i;
        };

        // Names are most of the steps looked at, and few of them can be
        // findings: they are first sifted in one pass without branches for
        // short names in store context (a branch per name, mispredicted for
        // every fourth or so, would stall the loads of the names after it).
        // The few that are left are taken in order between the steps of the
        // other items.
        const std::span<const std::uint32_t> names = walk.positions(py::ExprKind::Name);
        candidates_.resize(names.size() + 1);
        std::size_t count = 0;
        for (const std::uint32_t i : names) {
            const auto& name = py::cast<py::Name>(walk[i].expr());
            candidates_[count] = i;
            // A single character takes one to four bytes.
            count += static_cast<std::size_t>((name.ctx == py::ExprContext::Store) & (name.id.size() - 1 < 4));
        }
        // A sentinel past every step ends the runs below.
        candidates_[count] = walk.size();
        const std::uint32_t* next_name = candidates_.data();
        const auto names_before = [&](std::uint32_t limit) {
            for (; *next_name < limit; ++next_name) {
                if (skipped(*next_name)) continue;
                const auto& name = py::cast<py::Name>(walk[*next_name].expr());
                judge(name.id, name.range);
            }
        };

        // Parameter lists and exception handlers, merged in walk order.
        const std::span<const std::uint32_t> parameters = walk.positions(py::WalkItem::Parameters);
        const std::span<const std::uint32_t> handlers = walk.positions(py::WalkItem::ExceptHandler);
        std::size_t p = 0;
        std::size_t h = 0;
        while (p < parameters.size() || h < handlers.size()) {
            const bool parameter = h == handlers.size() || (p < parameters.size() && parameters[p] < handlers[h]);
            const std::uint32_t i = parameter ? parameters[p++] : handlers[h++];
            names_before(i);
            if (skipped(i)) continue;
            if (parameter) {
                judge_parameters(walk[i].parameters());
            } else if (walk[i].except_handler().name.present()) {
                judge(walk[i].except_handler().name);
            }
        }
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

    void judge(const py::Ident& ident) { judge(ident.name, ident.range); }

    void judge(std::string_view name, py::Range at) {
        // A single character takes one to four bytes; longer names are
        // turned away without reading their text.
        if (name.size() - 1 >= 4) return;
        if (!is_single_character(name) || name == "_" || name == "e") return;
        sink_.add(at, kCode, kMessage, std::string(name));
    }

    FindingSink sink_;
    // The steps of the Names that may be findings, and a sentinel.
    std::vector<std::uint32_t> candidates_;
    // The stretches of steps passed over, in order.
    struct Stretch {
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<Stretch> skipped_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    NameVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_naming(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keln03_rule{
    .code = kCode,
    .title = "No single-character names",
    .summary = "A variable, parameter, or caught exception is named with a single character.",
    .fix_hint = "Give it a descriptive name",
    .rationale = "A single letter carries no meaning and is impossible to search for, so a reader must reconstruct what it holds from how it is used.",
    .default_on = true,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
