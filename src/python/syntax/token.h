// Tokens of a Python source: a kind and a byte range into the text.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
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

// Calls `fn(token)` for every comment token of `tokens`, in order.
// Comments are rare among tokens, so eight kinds are tested at a time and
// a run of other tokens costs one branch per eight. Eight that hold a
// comment are tested again into a bit mask, whose set bits lead straight
// to the comments, without a branch per token.
template <class Fn>
void for_each_comment_token(std::span<const Token> tokens, Fn&& fn) {
    constexpr TokenKind kComment = TokenKind::Comment;
    const Token* token = tokens.data();
    const Token* const end = token + tokens.size();
    for (; end - token >= 8; token += 8) {
        const bool any = (token[0].kind == kComment) | (token[1].kind == kComment) | (token[2].kind == kComment) |
                         (token[3].kind == kComment) | (token[4].kind == kComment) | (token[5].kind == kComment) |
                         (token[6].kind == kComment) | (token[7].kind == kComment);
        if (!any) [[likely]] continue;
        unsigned found = 0;
        for (unsigned k = 0; k < 8; ++k) found |= static_cast<unsigned>(token[k].kind == kComment) << k;
        do {
            fn(token[std::countr_zero(found)]);
            found &= found - 1;
        } while (found != 0);
    }
    for (; token != end; ++token) {
        if (token->kind == kComment) fn(*token);
    }
}

} // namespace kel::py
