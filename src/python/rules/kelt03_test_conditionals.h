#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

// Reports every `if` statement and conditional expression inside a test
// function: a `def` whose name begins with "test", at any depth, with
// everything it contains (decorators, parameter defaults, annotations and
// nested helpers). Findings come in walk order, a node before its children.
Violations check_test_conditionals(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
