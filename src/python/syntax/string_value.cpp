/*
 * Turns the text of Python string literals into their values. A token is first cut into prefix
 * flags and body by `split_literal`, then `decode_literal_body` walks the body once, and
 * `string_value` appends the result of each piece to one string. Character names in `\N{...}` go
 * through `lookup_char_name`, which tries derived names, then the alias table, then ICU. The same
 * walk serves as a checker when it gets no output string, so decoding and checking cannot
 * disagree. Nothing is kept between calls.
 */
#include "python/syntax/string_value.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "python/syntax/unicode_text.h"

namespace kel::py {
namespace {

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// The -1 for a byte that is no hex digit lets callers find the end of an escape by sign. Both
// cases are accepted, so a caller that wants capitals only must test for that itself.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NameAlias {
    std::string_view name;
    char32_t code_point;
};
// Must be sorted by name in byte order and written in capitals, because `lookup_char_name`
// searches it by bisection with an upper-cased key.
constexpr NameAlias kNameAliases[] = {
#include "python/syntax/unicode_name_aliases.inc"
};

// The Hangul syllable of `name` after "HANGUL SYLLABLE ", from the names of
// its leading consonant, vowel and trailing consonant (each the longest that
// matches, in capitals; a missing consonant is the empty name), or -1.
long hangul_syllable(std::string_view name) {
    // The position of each entry is its number in the syllable formula below, so the order of all
    // three tables matters. The empty name at index 11 is a syllable that starts with its vowel.
    static constexpr std::string_view kLeading[] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                                    "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
    static constexpr std::string_view kVowel[] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
                                                  "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
    static constexpr std::string_view kTrailing[] = {"",  "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L",  "LG",
                                                     "LM", "LB", "LS", "LT", "LP", "LH", "M",  "B",  "BS", "S",
                                                     "SS", "NG", "J",  "C",  "K",  "T",  "P",  "H"};
    // Finds the longest entry that starts `name`, cuts it off and returns its index. The `found <
    // 0` test is what lets an empty entry match, as its length 0 is never greater than the initial
    // 0.
    auto longest = [&name](std::span<const std::string_view> parts) {
        long found = -1;
        std::size_t length = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if ((found < 0 || parts[i].size() > length) && name.starts_with(parts[i])) {
                found = static_cast<long>(i);
                length = parts[i].size();
            }
        }
        name.remove_prefix(length);
        return found;
    };
    // The three calls must stay in this order, since each one reads what the previous one left of
    // `name`.
    const long leading = longest(kLeading);
    const long vowel = longest(kVowel);
    const long trailing = longest(kTrailing);
    if (leading < 0 || vowel < 0 || trailing < 0 || !name.empty()) return -1;
    // For "HAN", H is 18, A is 0 and N is 4, so the result is 0xAC00 + (18 * 21 + 0) * 28 + 4 =
    // 0xD55C.
    return 0xAC00 + (leading * 21 + vowel) * 28 + trailing;
}

// The unified ideograph of `digits` after "CJK UNIFIED IDEOGRAPH-": four or
// five hexadecimal digits in capitals naming a code point of the unified
// ideographs of Unicode 15.1, or -1.
long unified_ideograph(std::string_view digits) {
    if (digits.size() != 4 && digits.size() != 5) return -1;
    long code = 0;
    for (const char c : digits) {
        // `hex_value` would accept small letters, so they are turned away before it is called.
        if (c >= 'a' && c <= 'f') return -1;
        const int v = hex_value(c);
        if (v < 0) return -1;
        code = code * 16 + v;
    }
    // Both ends of each range are inclusive.
    static constexpr std::pair<long, long> kRanges[] = {
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0x20000, 0x2A6DF}, {0x2A700, 0x2B739}, {0x2B740, 0x2B81D},
        {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2EBF0, 0x2EE5D}, {0x30000, 0x3134A}, {0x31350, 0x323AF}};
    for (const auto& [first, last] : kRanges) {
        if (code >= first && code <= last) return code;
    }
    return -1;
}

// The character named `name` (as in "\N{BULLET}"), or -1, as Python 3.13
// finds it: Hangul syllables and unified ideographs by their derived
// names, written exactly in capitals; every other character, its aliases
// included, by its name in any case. Tangut ideographs have only derived
// names, which Python does not know.
long lookup_char_name(std::string_view name) {
    constexpr std::string_view kHangul = "HANGUL SYLLABLE ";
    constexpr std::string_view kUnified = "CJK UNIFIED IDEOGRAPH-";
    // A name with one of these prefixes is settled here: if its tail is wrong, the result is -1
    // and the tables below are not tried.
    if (name.starts_with(kHangul)) return hangul_syllable(name.substr(kHangul.size()));
    if (name.starts_with(kUnified)) return unified_ideograph(name.substr(kUnified.size()));
    char buf[128];
    // At most 127 bytes pass, which leaves room for the NUL that `u_charFromName` needs.
    if (name.empty() || name.size() >= sizeof buf) return -1;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) return -1;
        // Names are matched without regard to case.
        buf[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    buf[name.size()] = '\0';
    const std::string_view upper(buf, name.size());
    // The exact spellings returned above, so a Hangul or unified prefix seen here was not in
    // capitals. ICU ignores case and knows derived names, so without this test it would find them.
    if (upper.starts_with(kHangul) || upper.starts_with(kUnified) || upper.starts_with("TANGUT IDEOGRAPH-")) {
        return -1;
    }
    // `lower_bound` gives the first entry not less than the key, which may be another name or the
    // end; hence both tests on the next line.
    const auto alias = std::lower_bound(std::begin(kNameAliases), std::end(kNameAliases), upper,
                                        [](const NameAlias& a, std::string_view key) { return a.name < key; });
    if (alias != std::end(kNameAliases) && alias->name == upper) return static_cast<long>(alias->code_point);
    for (const UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        // Reset for each lookup, because ICU functions do nothing when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const UChar32 c = u_charFromName(choice, buf, &status);
        if (U_SUCCESS(status) && c >= 0) return c;
    }
    return -1;
}

// The message gives the last byte inclusively, while `EscapeError::end` is one past it; callers
// therefore pass `i - 1` here and `i` there.
std::string unicode_error(std::uint32_t start, std::uint32_t end_inclusive, const char* what) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(unicode error) 'unicodeescape' codec can't decode bytes in position %u-%u: %s",
                  start, end_inclusive, what);
    return buf;
}

// Returns false in every case, so that a caller can report and leave in one statement.
bool set_error(EscapeError* error, std::string message, std::uint32_t start, std::uint32_t end) {
    if (error) *error = EscapeError{std::move(message), start, end};
    return false;
}

void put(std::string* out, char c) {
    if (out) out->push_back(c);
}

// In bytes the value is cut to its low eight bits: `\400` is 256 and gives the byte 0. In text the
// value is a code point, so `\xe9` becomes two UTF-8 bytes.
void put_code_point(std::string* out, bool bytes, char32_t c) {
    if (!out) return;
    if (bytes) {
        out->push_back(static_cast<char>(c & 0xFF));
    } else {
        append_utf8(*out, c);
    }
}

} // namespace

// Takes any run of letters as the prefix without judging whether Python allows it. Only the
// opening quotes are compared, so the text must already end with its matching closing quotes.
// `body` is a view into `t`, and the tokenizer relies on that to turn offsets in the body into
// source offsets.
LiteralParts split_literal(std::string_view t) {
    LiteralParts parts;
    std::size_t i = 0;
    while (i < t.size() && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z'))) {
        const char c = lower(t[i]);
        parts.raw |= c == 'r';
        parts.bytes |= c == 'b';
        parts.format |= c == 'f' || c == 't';
        ++i;
    }
    if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return parts;
    const char q = t[i];
    const std::size_t rest = t.size() - i;
    // Triple quotes need six bytes in all, so that opening and closing quotes do not overlap: `""`
    // has two bytes and is an empty string with single quotes.
    const std::size_t quote_len = (rest >= 6 && t[i + 1] == q && t[i + 2] == q) ? 3 : 1;
    if (rest < 2 * quote_len) return parts;
    parts.body = t.substr(i + quote_len, rest - 2 * quote_len);
    parts.ok = true;
    return parts;
}

// Each turn of the loop consumes a line break, a doubled brace, a plain byte or an escape. On
// failure `out` keeps what was decoded before the bad escape.
bool decode_literal_body(std::string_view body, bool raw, bool bytes, bool format, std::string* out,
                         EscapeError* error) {
    const std::size_t n = body.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = body[i];
        if (c == '\r') {
            // Source line breaks read as "\n" whatever their form.
            put(out, '\n');
            i += (i + 1 < n && body[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        // A lone brace falls through and is copied as plain text. The tokenizer's f-string middles
        // can end in one, as it cuts `{{` after the first brace.
        if (format && (c == '{' || c == '}') && i + 1 < n && body[i + 1] == c) {
            put(out, c);
            i += 2;
            continue;
        }
        // Stands before the raw test so that raw bytes literals are checked too. The tokenizer
        // recognises this message by its first letter, `b`, and then reports the whole literal;
        // the other messages start with a parenthesis.
        if (bytes && static_cast<unsigned char>(c) >= 0x80) {
            return set_error(error, "bytes can only contain ASCII literal characters", static_cast<std::uint32_t>(i),
                             static_cast<std::uint32_t>(i + 1));
        }
        if (c != '\\' || raw) {
            put(out, c);
            ++i;
            continue;
        }
        const auto start = static_cast<std::uint32_t>(i);
        if (i + 1 >= n) {
            // A lone backslash at the end (only reachable in f-string text).
            put(out, '\\');
            ++i;
            continue;
        }
        const char e = body[i + 1];
        // From here `i` is past the backslash and the letter, and `start` still marks the
        // backslash for error ranges.
        i += 2;
        switch (e) {
        case '\n': break;
        case '\r':
            if (i < n && body[i] == '\n') ++i;
            break;
        case '\\': put(out, '\\'); break;
        case '\'': put(out, '\''); break;
        case '"': put(out, '"'); break;
        case 'a': put(out, '\a'); break;
        case 'b': put(out, '\b'); break;
        case 'f': put(out, '\f'); break;
        case 'n': put(out, '\n'); break;
        case 'r': put(out, '\r'); break;
        case 't': put(out, '\t'); break;
        case 'v': put(out, '\v'); break;
        case '0': case '1': case '2': case '3':
        case '4': case '5': case '6': case '7': {
            char32_t value = static_cast<char32_t>(e - '0');
            // Takes at most two more digits: `\1018` reads 1, 8, 65 and stops, giving `A` followed
            // by a plain `8`.
            for (int k = 0; k < 2 && i < n && body[i] >= '0' && body[i] <= '7'; ++k, ++i) {
                value = value * 8 + static_cast<char32_t>(body[i] - '0');
            }
            put_code_point(out, bytes, value);
            break;
        }
        case 'x':
        case 'u':
        case 'U': {
            // Only these two bytes are written; the digits after them are copied as ordinary text
            // by the next turns.
            if (bytes && e != 'x') {
                // Not an escape in bytes literals.
                put(out, '\\');
                put(out, e);
                break;
            }
            const int count = e == 'x' ? 2 : (e == 'u' ? 4 : 8);
            char32_t value = 0;
            for (int k = 0; k < count; ++k, ++i) {
                // The end of the body counts as a bad digit. For a body of `\x4`, the failure
                // comes at `i` = 3, so the message says 0-2 and the range is 0 to 3. The offending
                // character itself is not part of the range.
                const int d = i < n ? hex_value(body[i]) : -1;
                if (d < 0) {
                    if (bytes) {
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "(value error) invalid \\x escape at position %u", start);
                        return set_error(error, buf, start, static_cast<std::uint32_t>(i));
                    }
                    const char* what = e == 'x' ? "truncated \\xXX escape"
                                                : (e == 'u' ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape");
                    return set_error(error, unicode_error(start, static_cast<std::uint32_t>(i - 1), what), start,
                                     static_cast<std::uint32_t>(i));
                }
                value = value * 16 + static_cast<char32_t>(d);
            }
            // Only `\U` can exceed this limit. Its eight digits fill the 32 bits of `value`
            // exactly, so the sum cannot wrap around first.
            if (value > 0x10FFFF) {
                return set_error(error, unicode_error(start, static_cast<std::uint32_t>(i - 1), "illegal Unicode character"),
                                 start, static_cast<std::uint32_t>(i));
            }
            put_code_point(out, bytes, value);
            break;
        }
        case 'N': {
            if (bytes) {
                put(out, '\\');
                put(out, 'N');
                break;
            }
            const char* malformed = "malformed \\N character escape";
            if (i >= n || body[i] != '{') {
                return set_error(error, unicode_error(start, static_cast<std::uint32_t>(i - 1), malformed), start,
                                 static_cast<std::uint32_t>(i));
            }
            const std::size_t name_start = ++i;
            while (i < n && body[i] != '}') ++i;
            // No closing brace and an empty name, `\N{}`, are both malformed rather than unknown.
            if (i >= n || i == name_start) {
                return set_error(error, unicode_error(start, static_cast<std::uint32_t>(i - 1), malformed), start,
                                 static_cast<std::uint32_t>(i));
            }
            const long value = lookup_char_name(body.substr(name_start, i - name_start));
            // Steps past the `}` before the test, so that an unknown name is reported with its
            // closing brace: `\N{X}` gives 0-4.
            ++i;
            if (value < 0) {
                return set_error(error,
                                 unicode_error(start, static_cast<std::uint32_t>(i - 1), "unknown Unicode character name"),
                                 start, static_cast<std::uint32_t>(i));
            }
            put_code_point(out, false, static_cast<char32_t>(value));
            break;
        }
        default:
            // An unknown escape keeps its backslash (Python warns only).
            put(out, '\\');
            // Steps back onto the character after the backslash so that the next turn reads it as
            // ordinary text. That way a non-ASCII byte in a bytes literal is still rejected, and a
            // doubled brace in f-string text still becomes one.
            i -= 1;
            break;
        }
    }
    return true;
}

// Decoding errors are ignored here: a piece with a bad escape contributes what came before it, and
// the following pieces are still appended.
std::string string_value(const Constant& node, std::string_view source) {
    std::string out;
    const auto slice = [&](Range r) -> std::string_view {
        // A range outside the source yields empty text, which `split_literal` reports as not ok,
        // so such a piece is skipped.
        if (r.start > r.end || r.end > source.size()) return {};
        return source.substr(r.start, r.end - r.start);
    };
    if (node.pieces.empty()) {
        // A literal part of an f-string or t-string: its range is the text.
        decode_literal_body(slice(node.range), false, false, true, &out, nullptr);
        return out;
    }
    // The kind of the whole node decides, not the prefix of each piece.
    const bool bytes = node.value_kind == ConstantKind::Bytes;
    for (const Range piece : node.pieces) {
        const LiteralParts parts = split_literal(slice(piece));
        if (!parts.ok) continue;
        decode_literal_body(parts.body, parts.raw, bytes, false, &out, nullptr);
    }
    return out;
}

bool is_empty_string(const Expr* node, std::string_view source) {
    const Constant* constant = dyn_cast<Constant>(node);
    if (!constant || constant->value_kind != ConstantKind::Str) return false;
    if (constant->pieces.empty()) return constant->range.start == constant->range.end;
    for (const Range piece : constant->pieces) {
        // An unusable piece means the value is not known to be empty, so the answer is false,
        // whereas `string_value` passes over such a piece.
        if (piece.start > piece.end || piece.end > source.size()) return false;
        const LiteralParts parts = split_literal(source.substr(piece.start, piece.end - piece.start));
        if (!parts.ok) return false;
        if (parts.body.empty()) continue;
        // Only backslash line continuations, which stand for nothing.
        if (parts.raw) return false;
        std::string_view b = parts.body;
        while (!b.empty()) {
            // The size test also guards the read of `b[1]`.
            if (b.size() < 2 || b[0] != '\\') return false;
            if (b[1] == '\n') {
                b.remove_prefix(2);
            } else if (b[1] == '\r') {
                // A CR LF pair is one line break, so three bytes go; leaving the LF behind would
                // make the next turn answer false.
                b.remove_prefix(b.size() >= 3 && b[2] == '\n' ? 3 : 2);
            } else {
                return false;
            }
        }
    }
    return true;
}

} // namespace kel::py
