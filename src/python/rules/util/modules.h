#pragma once

#include <cstdint>
#include <string_view>

#include "core/violation.h"

namespace kel::rules {

// A file named test_* or *_test.py, or with a path component "tests".
bool is_test_module(std::string_view path);

// KELS01 / KELS02: one finding when the text has more lines than `limit`.
Violations check_line_limit(std::string_view path, std::string_view source, std::uint64_t limit,
                            std::string_view code, std::string_view message);

} // namespace kel::rules
