#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

// Reports every attribute named after one of the mock library's call
// assertions (`assert_called_once_with`, ...), on any receiver and in any
// context, at the attribute name, with that name as the detail.
Violations check_mock_assertions(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
