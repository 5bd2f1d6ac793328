#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_blank_after_block(std::string_view path, const py::Module& module, std::string_view source);

// The findings of this rule and of the blank-line-before-return rule
// together, from one walk over the statement lists; each list is the one
// its own check returns.
BlankLineFindings check_blank_lines(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
