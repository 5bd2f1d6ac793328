#include "python/rules/kelt02_raises_match.h"

#include <optional>
#include <string>

#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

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

class RaisesMatchVisitor final : public py::Visitor {
public:
    RaisesMatchVisitor(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    Violations take() { return std::move(out_); }

    void visit_expr(const py::Expr& expr) override {
        if (const auto* call = py::dyn_cast<py::Call>(&expr); call != nullptr && is_raises_call(*call)) {
            // `**options` unpackings have no name and are passed over.
            for (const py::Keyword& keyword : call->keywords) {
                if (keyword.arg.name == "match") {
                    report(keyword.arg.range.start);
                    break;
                }
            }
        }
        py::walk_expr(*this, expr);
    }

private:
    void report(py::Offset offset) {
        auto [line, column] = py::line_map_for(source_, lines_).position_of(offset, source_);
        out_.push_back(Violation{std::string(path_), std::nullopt, kCode, kMessage, line, column});
    }

    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_;
    Violations out_;
};

} // namespace

Violations check_raises_match(std::string_view path, const py::Module& module, std::string_view source) {
    RaisesMatchVisitor visitor(path, source);
    visitor.visit_module(module);
    return visitor.take();
}

} // namespace kel::rules
