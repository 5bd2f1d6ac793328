#include "python/rules/kelt03_test_conditionals.h"

namespace kel::rules {

// Not yet implemented.
Violations check_test_conditionals(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
