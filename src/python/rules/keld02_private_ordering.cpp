#include "python/rules/keld02_private_ordering.h"

namespace kel::rules {

// Not yet implemented.
Violations check_ordering(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
