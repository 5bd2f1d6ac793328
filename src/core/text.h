// Byte-level text helpers shared by the core: UTF-8 validation and repair,
// Unicode white space, and quoting for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every maximal invalid UTF-8 subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// Appends `lossy_utf8(text)` to `out` without a temporary when the text is
// valid.
void append_lossy_utf8(std::string& out, std::string_view text);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Decodes the scalar value starting at `text[pos]` of valid UTF-8 text and
// returns its byte length in `length`.
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length);

// `text` with leading and trailing Unicode white space removed (valid UTF-8).
std::string_view trim_unicode_whitespace(std::string_view text);

// `text` with trailing Unicode white space removed (valid UTF-8).
std::string_view trim_unicode_whitespace_end(std::string_view text);

// `text` in double quotes with `"`, `\` and control characters escaped.
std::string quote_for_message(std::string_view text);

// The operating system's description of an errno value, followed by the
// number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

} // namespace kel
