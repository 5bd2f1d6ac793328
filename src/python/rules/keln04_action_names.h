/*
 * Declares the check that judges Python function names by their leading word, with `action_verbs`
 * extending the built-in verb lists.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_action_names(std::string_view path, const py::Module& module, std::string_view source,
                              const std::vector<std::string>& action_verbs);

} // namespace kel::rules
