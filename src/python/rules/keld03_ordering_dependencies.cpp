#include "python/rules/keld03_ordering_dependencies.h"

namespace kel::rules {

// Not yet implemented.
Violations check_dependency_ordering(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
