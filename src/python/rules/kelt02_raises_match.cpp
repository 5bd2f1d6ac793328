#include "python/rules/kelt02_raises_match.h"

namespace kel::rules {

// Not yet implemented.
Violations check_raises_match(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
