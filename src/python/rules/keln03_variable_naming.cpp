#include "python/rules/keln03_variable_naming.h"

#include <optional>
#include <string>

#include "python/syntax/line_map.h"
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

// Judges every binding occurrence as the standard walk meets it: names in
// store context, parameter names and `except ... as` names. Scopes are not
// tracked; each occurrence stands on its own.
class NameVisitor final : public py::Visitor {
public:
    NameVisitor(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    void visit_stmt(const py::Stmt& stmt) override {
        if (const auto* assign = py::dyn_cast<py::Assign>(&stmt); assign != nullptr && declares_type_variable(*assign)) {
            visit_opt(assign->value);
            return;
        }
        py::walk_stmt(*this, stmt);
    }

    void visit_expr(const py::Expr& expr) override {
        if (const auto* name = py::dyn_cast<py::Name>(&expr); name != nullptr && name->ctx == py::ExprContext::Store) {
            judge(name->id, name->range.start);
        }
        py::walk_expr(*this, expr);
    }

    void visit_parameters(const py::Arguments& args) override {
        for (const py::Arg& arg : args.posonlyargs) judge(arg.name);
        for (const py::Arg& arg : args.args) judge(arg.name);
        if (args.vararg != nullptr) judge(args.vararg->name);
        for (const py::Arg& arg : args.kwonlyargs) judge(arg.name);
        if (args.kwarg != nullptr) judge(args.kwarg->name);
        py::walk_parameters(*this, args);
    }

    void visit_except_handler(const py::ExceptHandler& handler) override {
        if (handler.name.present()) judge(handler.name);
        py::walk_except_handler(*this, handler);
    }

    Violations take() { return std::move(found_); }

private:
    void judge(const py::Ident& ident) { judge(ident.name, ident.range.start); }

    void judge(std::string_view name, py::Offset at) {
        if (!is_single_character(name) || name == "_" || name == "e") return;
        auto [line, column] = py::line_map_for(source_, lines_).position_of(at, source_);
        found_.push_back(Violation{std::string(path_), std::string(name), kCode, kMessage, line, column});
    }

    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_; // built on the first finding
    Violations found_;
};

} // namespace

Violations check_naming(std::string_view path, const py::Module& module, std::string_view source) {
    NameVisitor visitor(path, source);
    visitor.visit_module(module);
    return visitor.take();
}

} // namespace kel::rules
