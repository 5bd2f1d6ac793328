// The Python front end's rule catalogue: one row per rule with its page,
// fix hint, summary and rationale, the default-on codes and the source
// file extensions.
#pragma once

#include <span>
#include <string_view>

#include "core/language.h"

namespace kel::py {

// The 21 rows, KELD01 first and KELT04 last. A row whose page is not
// embedded has an empty `doc`.
std::span<const RuleInfo> rule_catalogue();

// The codes reported when no `select` is configured, in their fixed order.
std::span<const std::string_view> default_codes();

// File-name extensions of Python sources, without the dot.
std::span<const std::string_view> source_extensions();

// The row with exactly this code, or nullptr.
const RuleInfo* find_rule(std::string_view code);

} // namespace kel::py
