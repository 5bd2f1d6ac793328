// Decoding the value of string literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "python/syntax/ast.h"

namespace kel::py {

// The decoded value (escapes processed, adjacent pieces joined) of a
// Constant of kind Str or Bytes, as UTF-8 bytes (bytes literals as their
// raw byte values). `source` is the parsed text. A literal part of an
// f-string or t-string (no pieces) is decoded from its range as the text of
// a non-raw f-string; that is exact for a part made of middle tokens of a
// non-raw f-string, and only an approximation otherwise (the tokens that
// would tell are not at hand here).
std::string string_value(const Constant& node, std::string_view source);

// True when the node is a Constant of kind Str whose value is empty,
// without decoding anything: every piece is empty between its quotes or
// holds nothing but backslash line continuations (outside raw strings).
bool is_empty_string(const Expr* node, std::string_view source);

// The parts of one string literal token: its prefix flags and the text
// between its quotes.
struct LiteralParts {
    bool raw = false;
    bool bytes = false;
    bool format = false; // f or t prefix
    std::string_view body;
    bool ok = false;     // false when the text is no string literal
};
LiteralParts split_literal(std::string_view token_text);

// An escape sequence the decoder rejects, with the offsets of its bytes in
// the body; `message` is worded like CPython's.
struct EscapeError {
    std::string message;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// Decodes the text between the quotes of one literal (or the literal text
// of an f-string when `format` is set: `{{` and `}}` stand for one brace)
// and appends it to `out` (nullptr: only check). Line breaks in the text
// read as "\n". Returns false and fills `error` on an escape that Python
// rejects; unknown escapes such as "\d" are kept as written.
bool decode_literal_body(std::string_view body, bool raw, bool bytes, bool format, std::string* out,
                         EscapeError* error);

} // namespace kel::py
