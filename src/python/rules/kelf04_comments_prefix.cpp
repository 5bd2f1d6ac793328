#include "python/rules/kelf04_comments_prefix.h"

namespace kel::rules {

// Not yet implemented.
Violations check_comment_shape(std::string_view, const py::ParseResult&, std::string_view) { return {}; }

} // namespace kel::rules
