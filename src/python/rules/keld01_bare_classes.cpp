#include "python/rules/keld01_bare_classes.h"

namespace kel::rules {

// Not yet implemented.
Violations check_bare_classes(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
