#include "python/rules/keld06_returns_dicts.h"

namespace kel::rules {

// Not yet implemented.
Violations check_dict_returns(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
