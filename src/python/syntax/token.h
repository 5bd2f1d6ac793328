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

    // A default-constructed token is left unwritten: the tokenizer grows its
    // vector ahead of the tokens it writes without filling the new places.
    Token() noexcept {}
    constexpr Token(TokenKind kind_, std::uint32_t start_, std::uint32_t end_) noexcept
        : kind(kind_), start(start_), end(end_) {}

    std::string_view text(std::string_view source) const { return source.substr(start, end - start); }
};

} // namespace kel::py
