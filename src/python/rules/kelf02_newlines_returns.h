/*
 * Declares the standalone check that returns the findings for returns lacking a blank line before
 * them.
 */
#pragma once

#include <cstddef>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_blank_before_return(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
