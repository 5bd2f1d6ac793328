#include "python/rules/keld04_returns_tuples.h"

namespace kel::rules {

// Not yet implemented.
Violations check_tuple_returns(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
