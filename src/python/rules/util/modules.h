// Module-size rules: which files count as test modules, and the line limit
// that KELS01 and KELS02 enforce.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/line_map.h"

namespace kel::rules {

// True for a file named test_* or *_test.py, or for a path with a component
// "tests". Looks only at the path text, never at the file system.
bool is_test_module(std::string_view path);

// Number of lines of `source`: its "\n" bytes, plus one when the text does
// not end with "\n". An empty text has no lines.
std::uint64_t count_lines(std::string_view source);

// KELS01 / KELS02: one finding, from the first line past the limit to the
// end of the text, when the text has more than `limit` lines. `lines`, when
// given, is the text's line index.
Violations check_line_limit(std::string_view path, std::string_view source, std::uint64_t limit,
                            std::string_view code, std::string_view message, const py::LineMap* lines = nullptr);

} // namespace kel::rules
