#pragma once

#include <span>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"
#include "python/syntax/token.h"

namespace kel::rules {

Violations check_string_continuation(std::string_view path, const py::ParseResult& parse, std::string_view source);

// The findings of this rule among `strings` (tokens of any kind, in order):
// a string, or the start of an f-string or t-string, that opens with three
// quotes followed by a backslash and a line break.
Violations string_continuation_findings(std::string_view path, std::span<const py::Token* const> strings,
                                        std::string_view source);

} // namespace kel::rules
