#include "python/syntax/string_value.h"

namespace kel::py {

// Not yet implemented.
std::string string_value(const Constant&, std::string_view) { return {}; }

bool is_empty_string(const Expr*, std::string_view) { return false; }

} // namespace kel::py
