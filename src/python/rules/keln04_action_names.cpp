#include "python/rules/keln04_action_names.h"

namespace kel::rules {

// Not yet implemented.
Violations check_action_names(std::string_view, const py::Module&, std::string_view, const std::vector<std::string>&) { return {}; }

} // namespace kel::rules
