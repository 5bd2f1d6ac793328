// Gathering each function definition's own `return` values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "python/syntax/ast.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

// One `return` statement with a value: the value (a node of the tree, valid
// as long as the tree) and the statement's range, from the `return` keyword.
struct ReturnEntry {
    const py::Expr* value = nullptr;
    py::Offset start = 0;
    py::Offset end = 0;
};

// Collects, for every function definition (`def` and `async def`, at any
// depth), the values of the `return` statements of its own body, in source
// order. Returns of a nested function belong to that function only (a class
// between the two changes nothing); bare `return` statements and returns
// outside any function are not collected.
//
// The output is one list per function definition, also when it is empty,
// in the order the functions are finished (a nested function before the
// function that contains it, siblings in source order). It is built from the
// walk index alone: a return belongs to the innermost definition whose
// subtree holds its step.
class FunctionReturnCollector {
public:
    explicit FunctionReturnCollector(const py::WalkIndex& walk);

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
    struct Open {
        std::uint32_t end;  // one past the function's subtree
        std::size_t mark;   // its first entry in open_
    };

    // Finishes the innermost open function.
    void finish();

    // Functions still open, innermost last, and their returns; each
    // function's own entries are contiguous because a nested function's
    // entries are moved out when it finishes.
    std::vector<Open> stack_;
    std::vector<ReturnEntry> open_;
    // Finished functions: their entries back to back, and each one's bounds.
    std::vector<ReturnEntry> entries_;
    std::vector<Bounds> bounds_;
};

} // namespace kel::rules
