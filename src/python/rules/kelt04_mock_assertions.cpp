#include "python/rules/kelt04_mock_assertions.h"

namespace kel::rules {

// Not yet implemented.
Violations check_mock_assertions(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
