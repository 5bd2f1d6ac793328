#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

// Reports every import of the mock library (at each imported name, a star
// included) and every load of one of its well-known names. `mock.<name>` is
// recognised only when the file binds the plain name `mock` to the module
// (`import mock` or `from unittest import mock`, anywhere in the file).
// Findings come in walk order, a node before the nodes inside it.
Violations check_mock_library(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
