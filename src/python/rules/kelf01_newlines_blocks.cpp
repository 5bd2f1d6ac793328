#include "python/rules/kelf01_newlines_blocks.h"

namespace kel::rules {

// Not yet implemented.
Violations check_blank_after_block(std::string_view, const py::Module&, std::string_view) { return {}; }

} // namespace kel::rules
