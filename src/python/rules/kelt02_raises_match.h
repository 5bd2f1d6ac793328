#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

// Reports the first `match=` keyword of every `raises(...)` or
// `pytest.raises(...)` call, at the keyword's name, in walk order.
Violations check_raises_match(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
