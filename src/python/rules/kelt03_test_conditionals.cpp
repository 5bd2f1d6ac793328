#include "python/rules/kelt03_test_conditionals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT03";
constexpr std::string_view kMessage = "Test must not contain conditional logic";

// `test`, `test_refund`, `testing_helper` and `tests` name tests;
// `Test_refund`, `check_test` and `_test_x` do not.
bool is_test_name(std::string_view name) { return name.starts_with("test"); }

// Looks at every `if` statement and conditional expression inside a test
// function, in walk order. A helper nested in a test stays part of the
// test, so the test lasts to the end of the outermost test function's
// subtree (decorators, parameters and annotations included).
class TestConditionalsVisitor {
public:
    explicit TestConditionalsVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        std::uint32_t test_end = 0; // steps before it are inside a test
        const std::array lists = {walk.positions(py::StmtKind::FunctionDef), walk.positions(py::StmtKind::If),
                                  walk.positions(py::ExprKind::IfExp)};
        py::for_each_position(lists, [&](std::uint32_t i) {
            const py::WalkStep& step = walk[i];
            const bool in_test = i < test_end;
            if (step.is(py::StmtKind::FunctionDef)) {
                if (!in_test && is_test_name(py::cast<py::FunctionDef>(step.stmt()).name.name)) test_end = step.end;
                return;
            }
            if (!in_test) return;
            // One finding per `if`, whatever its elif and else clauses.
            report(step.item == py::WalkItem::Stmt ? step.stmt().range : step.expr().range);
        });
    }

    Violations take() { return sink_.take(); }

private:
    void report(py::Range range) {
        sink_.add(range, kCode, kMessage);
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    TestConditionalsVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_test_conditionals(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor kelt03_rule{
    .code = kCode,
    .title = "No conditional logic in tests",
    .summary = "A test function contains conditional logic that branches its assertions.",
    .fix_hint = "Split the branches into separate tests or parametrize",
    .rationale = "A test has no test of its own, so a branch can silently skip its assertion or hide how many cases really run; straight-line tests assert unconditionally.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
