// Small UTF-8 helpers shared by the tokenizer and the string decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kel::py {

struct DecodedChar {
    char32_t code_point = 0;
    std::uint32_t length = 0; // bytes consumed; 0 when the bytes are not valid UTF-8
};

// Decodes one character from `s` (at most `n` bytes). Rejects overlong
// forms, surrogates and values above U+10FFFF.
DecodedChar decode_utf8(const char* s, std::size_t n);

// Appends the UTF-8 form of `c`; surrogates are written as their three-byte
// form, like Python's "surrogatepass" would.
void append_utf8(std::string& out, char32_t c);

// Python's str.isprintable for one character: false for the categories
// Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, except the space.
bool is_printable(char32_t c);

} // namespace kel::py
