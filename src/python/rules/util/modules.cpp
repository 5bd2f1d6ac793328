#include "python/rules/util/modules.h"

namespace kel::rules {

// Not yet implemented.
bool is_test_module(std::string_view) { return false; }

Violations check_line_limit(std::string_view, std::string_view, std::uint64_t, std::string_view, std::string_view) {
    return {};
}

} // namespace kel::rules
