#include "python/rules/keln02_privacy_only_functions.h"

namespace kel::rules {

// Not yet implemented.
Violations check_privacy(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
