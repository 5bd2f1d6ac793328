#include "python/rules/kelt03_test_conditionals.h"

#include <optional>
#include <string>

#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT03";
constexpr std::string_view kMessage = "Test must not contain conditional logic";

// `test`, `test_refund`, `testing_helper` and `tests` name tests;
// `Test_refund`, `check_test` and `_test_x` do not.
bool is_test_name(std::string_view name) { return name.starts_with("test"); }

class TestConditionalsVisitor final : public py::Visitor {
public:
    TestConditionalsVisitor(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    Violations take() { return std::move(out_); }

    void visit_stmt(const py::Stmt& stmt) override {
        if (const auto* function = py::dyn_cast<py::FunctionDef>(&stmt)) {
            // A helper nested in a test stays part of the test.
            const bool outer = in_test_;
            in_test_ = outer || is_test_name(function->name.name);
            py::walk_stmt(*this, stmt);
            in_test_ = outer;
            return;
        }
        // One finding per `if`, whatever its elif and else clauses.
        if (in_test_ && py::isa<py::If>(stmt)) report(stmt.range.start);
        py::walk_stmt(*this, stmt);
    }

    void visit_expr(const py::Expr& expr) override {
        if (in_test_ && py::isa<py::IfExp>(expr)) report(expr.range.start);
        py::walk_expr(*this, expr);
    }

private:
    void report(py::Offset offset) {
        auto [line, column] = py::line_map_for(source_, lines_).position_of(offset, source_);
        out_.push_back(Violation{std::string(path_), std::nullopt, kCode, kMessage, line, column});
    }

    std::string_view path_;
    std::string_view source_;
    bool in_test_ = false;
    std::optional<py::LineMap> lines_;
    Violations out_;
};

} // namespace

Violations check_test_conditionals(std::string_view path, const py::Module& module, std::string_view source) {
    TestConditionalsVisitor visitor(path, source);
    visitor.visit_module(module);
    return visitor.take();
}

} // namespace kel::rules
