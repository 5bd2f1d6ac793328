// The parser on arbitrary bytes: no crash, no stack overflow, and in a tree
// that parsed every node lies inside the text and inside its parent.
#include <vector>

#include "fuzz_support.h"
#include "python/syntax/parser.h"
#include "python/syntax/visitor.h"

namespace {

using namespace kel;

// Keeps the ranges of the open nodes on a stack, innermost last. Each visit pushes its own range,
// walks the children against it and pops it again.
class RangeChecker final : public py::Visitor {
public:
    explicit RangeChecker(std::size_t size) : size_(size) {}

    void visit_stmt(const py::Stmt& stmt) override {
        enter(stmt.range);
        py::walk_stmt(*this, stmt);
        // The pop has to follow the walk and match the push in enter; a range left behind would be
        // taken for the parent of the next sibling.
        enclosing_.pop_back();
    }
    void visit_expr(const py::Expr& expr) override {
        enter(expr.range);
        py::walk_expr(*this, expr);
        enclosing_.pop_back();
    }
    void visit_pattern(const py::Pattern& pattern) override {
        enter(pattern.range);
        py::walk_pattern(*this, pattern);
        enclosing_.pop_back();
    }

private:
    // Bounds may coincide: inside a parent of 4 to 10, a child of 6 to 10 passes and one of 6 to
    // 11 fails. A node met with an empty stack is held to the text alone.
    void enter(py::Range range) {
        fuzz::require(range.start <= range.end && range.end <= size_, "node range inside the text");
        if (!enclosing_.empty()) {
            const py::Range parent = enclosing_.back();
            fuzz::require(parent.start <= range.start && range.end <= parent.end, "node inside its parent");
        }
        enclosing_.push_back(range);
    }

    std::size_t size_;
    std::vector<py::Range> enclosing_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const py::ParseResult result = py::parse_module(text);
    // After a failed parse just the first error is examined, and the tree is not walked.
    if (!result.ok()) {
        const py::SyntaxError& error = result.errors.front();
        fuzz::require(!error.message.empty(), "error has a message");
        fuzz::require(error.range.start <= error.range.end && error.range.end <= text.size(),
                      "error range inside the text");
        return 0;
    }
    RangeChecker checker(text.size());
    checker.visit_module(result.module);
    return 0;
}
