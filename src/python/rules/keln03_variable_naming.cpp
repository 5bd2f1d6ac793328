#include "python/rules/keln03_variable_naming.h"

namespace kel::rules {

// Not yet implemented.
Violations check_naming(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
