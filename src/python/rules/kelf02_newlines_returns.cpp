#include "python/rules/kelf02_newlines_returns.h"

namespace kel::rules {

// Not yet implemented.
Violations check_blank_before_return(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
