// The Python front end's rule catalogue, made from the rule registry: one
// row per rule with its page, fix hint, summary and rationale, the
// default-on codes and the source file extensions.
#pragma once

#include <span>
#include <string_view>

#include "core/language.h"

namespace kel::py {

// One row per rule of the registry, in code order. A row whose page is not
// embedded has an empty `doc`.
std::span<const RuleInfo> rule_catalogue();

// The codes reported when no `select` is configured, in code order.
std::span<const std::string_view> default_codes();

// File-name extensions of Python sources, without the dot.
std::span<const std::string_view> source_extensions();

// The row with exactly this code, or nullptr.
const RuleInfo* find_rule(std::string_view code);

} // namespace kel::py
