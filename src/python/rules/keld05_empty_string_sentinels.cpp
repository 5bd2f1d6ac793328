#include "python/rules/keld05_empty_string_sentinels.h"

namespace kel::rules {

// Not yet implemented.
Violations check_empty_string(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
