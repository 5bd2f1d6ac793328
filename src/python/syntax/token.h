// Tokens of a Python source: a kind and a byte range into the text.
#pragma once

#include <cstdint>
#include <string_view>

namespace kel::py {

enum class TokenKind : std::uint8_t {
#define TOKEN(name, spelling) name,
#include "python/syntax/token_kinds.def"
#undef TOKEN
};

// The printable spelling of a kind ("NAME", "(", "def", ...).
std::string_view token_kind_name(TokenKind kind);

// Soft keywords (match, case, type, _) are Name tokens; the parser decides.
struct Token {
    TokenKind kind;
    std::uint32_t start; // byte offset of the first byte
    std::uint32_t end;   // one past the last byte

    std::string_view text(std::string_view source) const { return source.substr(start, end - start); }
};

} // namespace kel::py
