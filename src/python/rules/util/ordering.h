// Name tests and the scope walk shared by the definition-ordering rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "python/syntax/ast.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

// At least two characters, starting and ending with "__" (so "__" and
// "___" are dunders too).
inline bool is_dunder(std::string_view name) {
    return name.size() >= 2 && name.starts_with("__") && name.ends_with("__");
}

// Non-empty, starting with "_", and not a dunder.
inline bool is_private_name(std::string_view name) {
    return !name.empty() && name.front() == '_' && !is_dunder(name);
}

inline bool is_definition(const py::WalkStep& step) {
    return step.is(py::StmtKind::FunctionDef) || step.is(py::StmtKind::ClassDef);
}

// The name of the function or class definition of `step`.
inline const py::Ident& definition_name(const py::WalkStep& step) {
    return step.is(py::StmtKind::ClassDef) ? py::cast<py::ClassDef>(step.stmt()).name
                                           : py::cast<py::FunctionDef>(step.stmt()).name;
}

// The first direct child statement of step `parent` (for a definition, the
// first statement of its body), or the parent's end when it has none.
inline std::uint32_t first_child_statement(const py::WalkIndex& walk, std::uint32_t parent) {
    std::uint32_t child = parent + 1;
    while (child < walk[parent].end && walk[child].item != py::WalkItem::Stmt) child = walk[child].end;
    return child;
}

// The definition scopes of a module, over its walk index: the module body
// and then, depth first in statement order, the body of every direct
// function or class definition in a scope. Class bodies (and the module
// body) are ordered, function bodies are not. Bodies of other compound
// statements (if, loops, try, with, match) are never entered.
//
// A scope is given as the steps of its statements: from `first`, jumping
// to each step's end, up to `end`. Its name, `scope_path`, is empty for the
// module, else the enclosing definitions' names joined by ".".
//
// A definition with no definition anywhere in its subtree is not entered:
// its scope has nothing to order and no scope below it. Finding that out
// costs a look at the next definition of the module, where entering it
// would cost a look at each of its statements.
class DefinitionScopes {
public:
    explicit DefinitionScopes(const py::WalkIndex& walk)
        : walk_(walk), functions_(walk.positions(py::StmtKind::FunctionDef)),
          classes_(walk.positions(py::StmtKind::ClassDef)) {}

    // Calls `on_scope(first, end, ordered, scope_path)` for the module and
    // then for each scope entered, in walk order.
    template <class OnScope>
    void walk(OnScope&& on_scope) {
        next_function_ = 0;
        next_class_ = 0;
        std::string scope_path;
        walk_scope(0, walk_.size(), true, scope_path, on_scope);
    }

private:
    template <class OnScope>
    void walk_scope(std::uint32_t first, std::uint32_t end, bool ordered, std::string& scope_path, OnScope& on_scope) {
        on_scope(first, end, ordered, std::string_view(scope_path));
        for (std::uint32_t step = first; step < end; step = walk_[step].end) {
            const py::WalkStep& at = walk_[step];
            if (!is_definition(at) || !holds_definition(step)) continue;
            const std::size_t mark = scope_path.size();
            if (mark > 0) scope_path += '.';
            scope_path += definition_name(at).name;
            walk_scope(first_child_statement(walk_, step), at.end, at.is(py::StmtKind::ClassDef), scope_path,
                       on_scope);
            scope_path.resize(mark);
        }
    }

    // Whether a definition lies strictly inside the subtree of step `step`.
    // The walk asks in increasing order of `step`.
    bool holds_definition(std::uint32_t step) {
        const std::uint32_t end = walk_[step].end;
        return first_after(functions_, next_function_, step) < end || first_after(classes_, next_class_, step) < end;
    }

    // The first step of `steps` after `step` (or the walk's size), moving
    // `next` past the earlier ones.
    std::uint32_t first_after(std::span<const std::uint32_t> steps, std::size_t& next, std::uint32_t step) const {
        while (next < steps.size() && steps[next] <= step) ++next;
        return next < steps.size() ? steps[next] : walk_.size();
    }

    const py::WalkIndex& walk_;
    // The steps of every function and class definition, in walk order, and
    // the first of each not yet passed.
    std::span<const std::uint32_t> functions_;
    std::span<const std::uint32_t> classes_;
    std::size_t next_function_ = 0;
    std::size_t next_class_ = 0;
};

} // namespace kel::rules
