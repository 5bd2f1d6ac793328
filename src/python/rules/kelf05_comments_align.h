#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/rules/util/comments.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_comment_alignment(std::string_view path, const py::ParseResult& parse, std::string_view source);

// Realigns every misaligned comment continuation of `text`; returns the
// text unchanged when it does not parse.
std::string fix_comment_alignment(std::string_view text);

} // namespace kel::rules
