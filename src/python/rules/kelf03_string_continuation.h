/*
 * Declares the check for triple-quoted literals opening with a backslash; `parse` must come from
 * `source`, which its token offsets index.
 */
#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"
#include "python/syntax/token.h"

namespace kel::rules {

Violations check_string_continuation(std::string_view path, const py::ParseResult& parse, std::string_view source);

} // namespace kel::rules
