#include "python/rules/kelf05_comments_align.h"

namespace kel::rules {

// Not yet implemented.
Violations check_comment_alignment(std::string_view, const py::ParseResult&, std::string_view) { return {}; }

std::string fix_comment_alignment(std::string_view text) { return std::string(text); }

} // namespace kel::rules
