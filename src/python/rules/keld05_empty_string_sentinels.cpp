#include "python/rules/keld05_empty_string_sentinels.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/string_value.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD05";
constexpr std::string_view kMessage = "Empty string must not stand for an absent value, use None";

constexpr std::string_view kParameterDefault = "parameter default `= \"\"` - default to None";
constexpr std::string_view kAnnotatedDefault = "annotated default `: str = \"\"` - annotate `| None` and default to None";
constexpr std::string_view kGetFallback = "`dict.get(key, \"\")` fallback - drop the default so a missing key is None";
constexpr std::string_view kOrFallback = "`or \"\"` fallback - let the value stay None";

// `<anything>.get(key, "", ...)` with the empty string as the second
// positional argument; keyword arguments are not looked at.
const py::Expr* get_fallback(const py::Call& call) {
    const auto* callee = py::dyn_cast<py::Attribute>(call.func);
    if (callee == nullptr || callee->attr.name != "get" || call.args.size() < 2) return nullptr;
    return call.args[1];
}

// Looks at annotated assignments, parameter lists, calls and `or`
// operations, in walk order.
class EmptyStringVisitor {
public:
    EmptyStringVisitor(std::string_view path, std::string_view source) : source_(source), sink_(path, source) {}

    void check(const py::WalkIndex& walk) {
        const std::array lists = {walk.positions(py::StmtKind::AnnAssign), walk.positions(py::WalkItem::Parameters),
                                  walk.positions(py::ExprKind::Call), walk.positions(py::ExprKind::BoolOp)};
        py::for_each_position(lists, [&](std::uint32_t at) {
            const py::WalkStep& step = walk[at];
            switch (step.item) {
            case py::WalkItem::Stmt:
                if (const auto* ann = py::dyn_cast<py::AnnAssign>(&step.stmt()); ann != nullptr && is_empty(ann->value)) {
                    report(*ann->value, kAnnotatedDefault);
                }
                break;
            case py::WalkItem::Parameters: check_parameters(step.parameters()); break;
            case py::WalkItem::Expr: check_expr(step.expr()); break;
            case py::WalkItem::ExceptHandler:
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
    void check_parameters(const py::Arguments& args) {
        for (const py::List<py::Arg>* group : {&args.posonlyargs, &args.args, &args.kwonlyargs}) {
            for (const py::Arg& arg : *group) {
                if (is_empty(arg.default_value)) report(*arg.default_value, kParameterDefault);
            }
        }
    }

    void check_expr(const py::Expr& expr) {
        if (const auto* call = py::dyn_cast<py::Call>(&expr)) {
            if (const py::Expr* fallback = get_fallback(*call); is_empty(fallback)) report(*fallback, kGetFallback);
        } else if (const auto* op = py::dyn_cast<py::BoolOp>(&expr); op != nullptr && op->op == py::BoolOperator::Or) {
            for (const py::Expr* operand : op->values) {
                if (is_empty(operand)) report(*operand, kOrFallback);
            }
        }
    }

    bool is_empty(const py::Expr* expr) const { return expr != nullptr && py::is_empty_string(expr, source_); }

    void report(const py::Expr& literal, std::string_view detail) {
        sink_.add(literal.range.start, kCode, kMessage, std::string(detail));
    }

    std::string_view source_;
    FindingSink sink_;
};

} // namespace

Violations check_empty_string(std::string_view path, const py::Module& module, std::string_view source) {
    std::optional<py::WalkIndex> own_walk;
    EmptyStringVisitor visitor(path, source);
    visitor.check(py::walk_index_for(module, own_walk));
    return visitor.take();
}

} // namespace kel::rules
