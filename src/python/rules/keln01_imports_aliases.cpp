#include "python/rules/keln01_imports_aliases.h"

namespace kel::rules {

// Not yet implemented.
Violations check_imports(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
