#include "python/rules/kelf03_string_continuation.h"

namespace kel::rules {

// Not yet implemented.
Violations check_string_continuation(std::string_view, const py::ParseResult&, std::string_view) { return {}; }

} // namespace kel::rules
