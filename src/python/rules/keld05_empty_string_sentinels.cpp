#include "python/rules/keld05_empty_string_sentinels.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/rules/util/findings.h"
#include "python/syntax/string_value.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD05";
constexpr std::string_view kMessage = "Empty string must not stand for an absent value, use None";

constexpr std::string_view kParameterDefault = "parameter default `= \"\"` - default to None";
constexpr std::string_view kAnnotatedDefault = "annotated default `: str = \"\"` - annotate `| None` and default to None";
constexpr std::string_view kGetFallback = "`dict.get(key, \"\")` fallback - drop the default so a missing key is None";
constexpr std::string_view kOrFallback = "`or \"\"` fallback - let the value stay None";

// For the call at step `at`: the second positional argument of
// `<anything>.get(key, "", ...)`, else nullptr; keyword arguments are not
// looked at. The callee is the step right after the call, so calls of
// anything but an attribute are passed over without reading their node.
const py::Expr* get_fallback(const py::WalkIndex& walk, std::uint32_t at) {
    const py::WalkStep& callee = walk[at + 1];
    if (!callee.is(py::ExprKind::Attribute) || py::cast<py::Attribute>(callee.expr()).attr.name != "get") return nullptr;
    const auto& call = py::cast<py::Call>(walk[at].expr());
    return call.args.size() < 2 ? nullptr : call.args[1];
}

// Looks at annotated assignments, parameter lists, calls and `or`
// operations. Findings are rare, so each kind is scanned on its own and the
// few findings are put back in walk order at the end.
class EmptyStringVisitor {
public:
    explicit EmptyStringVisitor(RuleContext& context) : source_(context.source()), sink_(context) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::StmtKind::AnnAssign)) {
            const auto& ann = py::cast<py::AnnAssign>(walk[at].stmt());
            if (is_empty(ann.value)) found(at, *ann.value, kAnnotatedDefault);
        }
        for (const std::uint32_t at : walk.positions(py::WalkItem::Parameters)) {
            const py::Arguments& args = walk[at].parameters();
            for (const py::List<py::Arg>* group : {&args.posonlyargs, &args.args, &args.kwonlyargs}) {
                for (const py::Arg& arg : *group) {
                    if (is_empty(arg.default_value)) found(at, *arg.default_value, kParameterDefault);
                }
            }
        }
        for (const std::uint32_t at : walk.positions(py::ExprKind::Call)) {
            const py::Expr* fallback = get_fallback(walk, at);
            if (is_empty(fallback)) found(at, *fallback, kGetFallback);
        }
        for (const std::uint32_t at : walk.positions(py::ExprKind::BoolOp)) {
            const auto& op = py::cast<py::BoolOp>(walk[at].expr());
            if (op.op != py::BoolOperator::Or) continue;
            for (const py::Expr* operand : op.values) {
                if (is_empty(operand)) found(at, *operand, kOrFallback);
            }
        }
        // A step's own findings were added in order, so a stable sort by step
        // restores walk order.
        std::stable_sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.step < b.step; });
        for (const Found& f : found_) sink_.add(f.range, kCode, kMessage, std::string(f.detail));
    }

    Violations take() { return sink_.take(); }

private:
    struct Found {
        std::uint32_t step;
        py::Range range;
        std::string_view detail;
    };

    // Most values are no string literal, and most literals end in a
    // character of their own: before the full test, the value must be a
    // string constant whose last piece ends in two quotes or in a line break
    // and a quote, as an empty body or one of only line continuations does.
    bool is_empty(const py::Expr* expr) const {
        const auto* constant = py::dyn_cast<py::Constant>(expr);
        if (constant == nullptr || constant->value_kind != py::ConstantKind::Str) return false;
        if (!constant->pieces.empty()) {
            const py::Range last = constant->pieces.back();
            if (last.end < last.start + 2 || last.end > source_.size()) return false;
            const char before_quote = source_[last.end - 2];
            if (before_quote != '"' && before_quote != '\'' && before_quote != '\n' && before_quote != '\r') return false;
        }
        return py::is_empty_string(expr, source_);
    }

    void found(std::uint32_t step, const py::Expr& literal, std::string_view detail) {
        found_.push_back(Found{step, literal.range, detail});
    }

    std::string_view source_;
    std::vector<Found> found_;
    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    EmptyStringVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_empty_string(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keld05_rule{
    .code = kCode,
    .title = "No empty-string sentinels",
    .summary = "An empty string stands in for a missing value where None belongs.",
    .fix_hint = "Use None for an absent value",
    .rationale = "An empty string is a present value, so it sails through every `is None` presence check and gets used as real data; None is the one unambiguous marker of absence.",
    .default_on = true,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
