#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_comment_shape(std::string_view path, const py::ParseResult& parse, std::string_view source);

// The findings of this rule, of the comment-alignment rule and of the
// string-continuation rule together, the comments collected once for both
// comment rules; each list is the one its own check returns.
TokenRuleFindings check_token_rules(std::string_view path, const py::ParseResult& parse, std::string_view source);

} // namespace kel::rules
