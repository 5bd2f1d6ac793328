#pragma once

#include <cstddef>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_blank_before_return(std::string_view path, const py::Module& module, std::string_view source);

// This rule's finding for a missing blank line at `line`, above a return
// that starts in `column`.
Violation blank_before_return_finding(std::string_view path, std::size_t line, std::size_t column);

} // namespace kel::rules
