// Gathering each function definition's own `return` values.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "python/syntax/ast.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

// One `return` statement with a value: the value (a node of the tree, valid
// as long as the tree) and the offset of the `return` keyword.
struct ReturnEntry {
    const py::Expr* value = nullptr;
    py::Offset start = 0;
};

// Collects, for every function definition (`def` and `async def`, at any
// depth), the values of the `return` statements of its own body, in source
// order. Returns of a nested function belong to that function only; bare
// `return` statements and returns outside any function are not collected.
//
// Feed each top-level statement of the module to `visit_stmt`, in order,
// then read the output: one list per function definition, also when it is
// empty, in the order the functions are finished (a nested function before
// the function that contains it, siblings in source order).
class FunctionReturnCollector final : public py::Visitor {
public:
    void visit_stmt(const py::Stmt& stmt) override;
    // Expressions, parameters and patterns hold no statements.
    void visit_expr(const py::Expr&) override {}
    void visit_parameters(const py::Arguments&) override {}
    void visit_pattern(const py::Pattern&) override {}

    // Number of function definitions finished so far.
    std::size_t function_count() const { return bounds_.size(); }
    // The returns of the i-th finished function.
    std::span<const ReturnEntry> function_returns(std::size_t i) const {
        return {entries_.data() + bounds_[i].begin, bounds_[i].count};
    }

private:
    struct Bounds {
        std::size_t begin;
        std::size_t count;
    };

    // Returns of the functions still open, innermost last; each function's
    // own entries are contiguous because a nested function's entries are
    // moved out when it finishes.
    std::vector<ReturnEntry> open_;
    std::size_t depth_ = 0;
    // Finished functions: their entries back to back, and each one's bounds.
    std::vector<ReturnEntry> entries_;
    std::vector<Bounds> bounds_;
};

} // namespace kel::rules
