#include "python/rules/kelt01_mock_library.h"

namespace kel::rules {

// Not yet implemented.
Violations check_mock_library(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
