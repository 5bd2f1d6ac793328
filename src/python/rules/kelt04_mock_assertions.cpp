#include "python/rules/kelt04_mock_assertions.h"

#include <array>
#include <optional>
#include <string>

#include "python/syntax/line_map.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT04";
constexpr std::string_view kMessage = "Test must assert observable behavior, not mock calls";

constexpr std::array<std::string_view, 7> kAssertionNames = {
    "assert_called",   "assert_called_once", "assert_called_with", "assert_called_once_with",
    "assert_any_call", "assert_has_calls",   "assert_not_called",
};

bool is_assertion_name(std::string_view name) {
    // Every name shares the prefix; most attributes fail this cheap test.
    if (!name.starts_with("assert_")) return false;
    for (std::string_view candidate : kAssertionNames) {
        if (name == candidate) return true;
    }
    return false;
}

class MockAssertionVisitor final : public py::Visitor {
public:
    MockAssertionVisitor(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    Violations take() { return std::move(out_); }

    void visit_expr(const py::Expr& expr) override {
        if (const auto* attribute = py::dyn_cast<py::Attribute>(&expr)) {
            if (is_assertion_name(attribute->attr.name)) report(attribute->attr);
        }
        py::walk_expr(*this, expr);
    }

private:
    void report(const py::Ident& name) {
        auto [line, column] = py::line_map_for(source_, lines_).position_of(name.range.start, source_);
        out_.push_back(Violation{std::string(path_), std::string(name.name), kCode, kMessage, line, column});
    }

    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_;
    Violations out_;
};

} // namespace

Violations check_mock_assertions(std::string_view path, const py::Module& module, std::string_view source) {
    MockAssertionVisitor visitor(path, source);
    visitor.visit_module(module);
    return visitor.take();
}

} // namespace kel::rules
