/*
 * Checks, repairs, decodes, trims and quotes UTF-8 text. Validation and repair share
 * scan_sequence, whose sign tells a good sequence from a bad one, and both use skip_ascii to jump
 * over plain runs. The trimming functions rest on decode_utf8, which does not validate, so they
 * expect text that is already valid; quote_for_message repairs its input itself. No state is kept
 * between calls, and the trimmed views point into the caller's text.
 */
#include "core/text.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "base/byte_scan.h"

namespace kel {
namespace {

// Length of the well-formed sequence starting at text[pos], or the number of
// bytes of its maximal invalid prefix negated (at least 1).
std::ptrdiff_t scan_sequence(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte alone; the branches below narrow them for four lead
    // bytes, and later bytes use 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        // E0 followed by less than A0 would be an overlong form of a value below U+0800.
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        length = 3;
    } else if (lead == 0xED) {
        length = 3;
        // ED followed by A0 or more would encode a surrogate, U+D800 to U+DFFF.
        high = 0x9F;
    } else if (lead == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        // F4 followed by 90 or more would go past U+10FFFF.
        high = 0x8F;
    } else {
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // The k bytes that did fit form one bad piece: E2 82 at the end of the text gives -2. So
        // does E2 82 41 in the check below, which leaves 41 to be read again as "A".
        if (pos + k >= text.size()) return -static_cast<std::ptrdiff_t>(k);
        const unsigned char next = byte(pos + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) return -static_cast<std::ptrdiff_t>(k);
    }
    return static_cast<std::ptrdiff_t>(length);
}

// Index of the first byte at or after `pos` that is not ASCII.
std::size_t skip_ascii(std::string_view text, std::size_t pos) { return byte_scan::skip_ascii(text.data(), pos, text.size()); }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (true) {
        pos = skip_ascii(text, pos);
        if (pos >= text.size()) return true;
        const std::ptrdiff_t length = scan_sequence(text, pos);
        if (length < 0) return false;
        pos += static_cast<std::size_t>(length);
    }
}

void append_lossy_utf8(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t ascii_end = skip_ascii(text, pos);
        std::size_t end = ascii_end;
        // Copy the longest valid run in one piece.
        while (end < text.size()) {
            const std::ptrdiff_t length = scan_sequence(text, end);
            if (length < 0) break;
            end += static_cast<std::size_t>(length);
        }
        out.append(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size()) {
            // The run stopped before the end of the text, so this scan is negative again and its
            // size is the number of bytes to skip: 61 E2 82 62 becomes "a", one U+FFFD, "b".
            const std::ptrdiff_t length = scan_sequence(text, pos);
            out += kReplacement;
            pos += static_cast<std::size_t>(-length);
        }
    }
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    // Enough for valid text; repaired text can outgrow it, as one bad byte may turn into three.
    out.reserve(text.size());
    append_lossy_utf8(out, text);
    return out;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto byte = [&](std::size_t i) -> char32_t { return static_cast<unsigned char>(text[i]); };
    const char32_t lead = byte(pos);
    // A lead byte at the very end is returned as it is with length 1, so nothing past the text is
    // read. The caller must pass a pos inside the text.
    if (lead < 0x80 || pos + 1 >= text.size()) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return ((lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    }
    if (lead < 0xF0 && pos + 2 < text.size()) {
        length = 3;
        // For E3 80 80 this is 3 << 12, or U+3000.
        return ((lead & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
    }
    // A three-byte lead that was cut short cannot enter here, because pos + 2 is already outside
    // the text; it ends up with length 1.
    if (pos + 3 < text.size()) {
        length = 4;
        return ((lead & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) | ((byte(pos + 2) & 0x3F) << 6) |
               (byte(pos + 3) & 0x3F);
    }
    length = 1;
    return lead;
}

std::string_view trim_unicode_whitespace_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last scalar value.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        if (!is_unicode_whitespace(decode_utf8(text, start, length))) break;
        // For "a" followed by E3 80 80, start moved back from 3 to 1, so the whole character is
        // dropped and "a" ends the loop.
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_unicode_whitespace(decode_utf8(text, begin, length))) break;
        begin += length;
    }
    // When all of the text is white space, begin equals its size and substr gives an empty view.
    return trim_unicode_whitespace_end(text.substr(begin));
}

std::string quote_for_message(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::string out = "\"";
    for (const char ch : valid) {
        // Unsigned, because where char is signed a byte from 80 up would be negative and pass the
        // test for control characters.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU variant may return a static string instead of filling buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    // The description is followed by the error number, so that a report
    // names the exact failure even where descriptions are localised.
    return fmt::format("{} (os error {})", text, error_number);
}

} // namespace kel
