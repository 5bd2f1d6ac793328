// The depth of a parsed tree, counted as CPython counts the levels of its
// own tree: the module is level 1, a statement of its body level 2, and a
// keyword argument, a comprehension clause, a parameter list, a parameter,
// a with-item, an except handler, a match case and each pattern are levels
// of their own. Each elif is an If one level below the clause before it.
#pragma once

#include "python/syntax/ast.h"

namespace kel::py::detail {

// The first expression (in statement order) whose deepest node lies below
// level `max_depth`, or nullptr when the whole tree fits. Expressions are
// measured by their height, which the parser keeps in the same levels.
const Expr* expression_too_deep(const Module& module, unsigned max_depth);

} // namespace kel::py::detail
