// Decoding the value of string literals.
#pragma once

#include <string>
#include <string_view>

#include "python/syntax/ast.h"

namespace kel::py {

// The decoded value (escapes processed, adjacent pieces joined) of a
// Constant of kind Str or Bytes, as UTF-8 bytes (bytes literals as their
// raw byte values). `source` is the parsed text.
std::string string_value(const Constant& node, std::string_view source);

// True when the node is a Constant of kind Str whose value is empty,
// without decoding anything.
bool is_empty_string(const Expr* node, std::string_view source);

} // namespace kel::py
