/*
 * Offers the comment-shape check as a direct call on an already parsed source.
 */
#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_comment_shape(std::string_view path, const py::ParseResult& parse, std::string_view source);

} // namespace kel::rules
