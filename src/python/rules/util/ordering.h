// Name tests and the scope walk shared by the definition-ordering rules.
#pragma once

#include <string>
#include <string_view>

#include "python/syntax/ast.h"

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

// Calls `on_scope(body, ordered, scope_path)` for `body` and then, depth
// first in statement order, for the body of every direct function or class
// definition in it. Class bodies (and the module body) are ordered, function
// bodies are not. Bodies of other compound statements (if, loops, try,
// with, match) are never entered. `scope_path` names the scope: empty for
// the module, else the enclosing definitions' names joined by ".".
template <class OnScope>
void walk_definition_scopes(py::List<py::Stmt*> body, bool ordered, std::string& scope_path, OnScope& on_scope) {
    on_scope(body, ordered, std::string_view(scope_path));
    for (const py::Stmt* stmt : body) {
        py::List<py::Stmt*> inner;
        std::string_view name;
        bool inner_ordered = false;
        if (const auto* cls = py::dyn_cast<py::ClassDef>(stmt)) {
            inner = cls->body;
            name = cls->name.name;
            inner_ordered = true;
        } else if (const auto* fn = py::dyn_cast<py::FunctionDef>(stmt)) {
            inner = fn->body;
            name = fn->name.name;
        } else {
            continue;
        }
        const std::size_t mark = scope_path.size();
        if (mark > 0) scope_path += '.';
        scope_path += name;
        walk_definition_scopes(inner, inner_ordered, scope_path, on_scope);
        scope_path.resize(mark);
    }
}

} // namespace kel::rules
