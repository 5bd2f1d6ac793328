// The Python tokenizer: one pass over the text, an explicit state machine.
//
// `run` reads the common tokens (names, keywords, operators, brackets,
// comments, line breaks) itself, with the position in a local; strings,
// numbers, f-string text, indentation and errors are member steps that
// work on `pos_`.
//
// Layout of the state:
// - after a line break outside brackets, `line_start` measures the
//   indentation of the next line and emits INDENT/DEDENT.
// - `parens_` is the stack of open brackets; the `{` of an f-string
//   replacement field is on it too, so no indentation is measured and line
//   breaks are NL tokens inside f-string expressions.
// - `frames_` is the stack of f-string/t-string states. An FString frame
//   reads literal text; a Field frame reads ordinary tokens up to the `:`
//   or `}` at its own bracket depth that ends the expression; a FormatSpecifier frame
//   reads the literal text of a format specifier. Nested f-strings push further
//   frames.
//
// The NUL byte doubles as the end-of-text sentinel of `peek`, which is sound
// because a text holding a NUL byte is rejected before anything else.
#include "python/syntax/tokenizer.h"

#include <unicode/uchar.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/byte_scan.h"
#include "python/syntax/string_value.h"
#include "python/syntax/unicode_text.h"

namespace kel::py {
namespace {

constexpr int kTabSize = 8;
constexpr std::size_t kMaxIndent = 100;
constexpr std::size_t kMaxParens = 200;
constexpr int kMaxFieldNesting = 3;        // replacement fields nested in format specifiers
// CPython's stack of tokenizer modes holds 150, the code around the
// strings included: 149 f-strings and t-strings can be open at once.
constexpr std::size_t kMaxFStringNesting = 150;
constexpr std::size_t kTokenBlock = 1024; // tokens the vector grows by once its reservation is used up

// Character classes of the bytes.
enum : std::uint8_t {
    kIdentStart = 1, // letters and '_'; bytes >= 0x80 are handled apart
    kIdentChar = 2,  // letters, digits and '_'
    kDigit = 4,
    kHexDigit = 8,
    kBlank = 16,     // space, tab and form feed between tokens
    kNameBreak = 32, // after an ASCII name: a quote (a string prefix) or a byte >= 0x80
};

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = kIdentStart | kIdentChar;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = kIdentStart | kIdentChar;
    table['_'] = kIdentStart | kIdentChar;
    for (int c = '0'; c <= '9'; ++c) table[c] = kIdentChar | kDigit | kHexDigit;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= kHexDigit;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= kHexDigit;
    table[' '] = table['\t'] = table['\f'] = kBlank;
    table['\''] = table['"'] = kNameBreak;
    for (int c = 0x80; c <= 0xFF; ++c) table[c] = kNameBreak;
    return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline bool is_ident_start(unsigned char c) { return (kClasses[c] & kIdentStart) != 0; }
inline bool is_ident_char(unsigned char c) { return (kClasses[c] & kIdentChar) != 0; }
inline bool is_digit(unsigned char c) { return (kClasses[c] & kDigit) != 0; }
inline bool is_hex_digit(unsigned char c) { return (kClasses[c] & kHexDigit) != 0; }
inline bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// The byte scans of the text from `i` on, in the tokenizer's 32-bit offsets.
template <bool kFour>
inline std::uint32_t find_any(const char* s, std::uint32_t i, std::uint32_t n, char a, char b, char c = 0, char d = 0) {
    if constexpr (kFour) return byte_scan::find_byte4(s, i, n, a, b, c, d);
    return byte_scan::find_byte2(s, i, n, a, b);
}

inline std::uint32_t skip_ident_chars(const char* s, std::uint32_t i, std::uint32_t n) {
    return byte_scan::skip_ident_chars(s, i, n);
}

inline std::uint32_t count_spaces(const char* s, std::uint32_t i, std::uint32_t n) {
    return byte_scan::skip_byte(s, i, n, ' ') - i;
}

// Keywords are found with one probe of a perfect hash over their first
// eight bytes (no keyword is longer), read as a little-endian word and
// shifted up so that the last byte of the name is the word's top byte: the
// bytes after the name drop out with one shift.
constexpr std::uint64_t kKeywordMultiplier = 0x6ae20720a338ab05ULL;
constexpr int kKeywordSlotBits = 6;

constexpr std::uint64_t keyword_word(std::string_view word) {
    std::uint64_t w = 0;
    for (std::size_t i = word.size(); i-- > 0;) w = (w << 8) | static_cast<unsigned char>(word[i]);
    return w << (64 - 8 * word.size());
}

constexpr unsigned keyword_slot(std::uint64_t word) {
    return static_cast<unsigned>((word * kKeywordMultiplier) >> (64 - kKeywordSlotBits));
}

struct KeywordTable {
    std::array<std::uint64_t, 1 << kKeywordSlotBits> words{}; // 0: a free slot
    std::array<TokenKind, 1 << kKeywordSlotBits> kinds{};
};

constexpr KeywordTable make_keyword_table() {
    KeywordTable table;
    table.kinds.fill(TokenKind::Name);
    struct Entry {
        TokenKind kind;
        std::string_view spelling;
    };
    constexpr Entry entries[] = {
#define TOKEN(name, spelling) {TokenKind::name, spelling},
#include "python/syntax/token_kinds.def"
#undef TOKEN
    };
    for (const Entry& e : entries) {
        if (e.kind < TokenKind::KwFalse || e.kind > TokenKind::KwYield) continue;
        if (e.spelling.size() > 8) throw "a keyword longer than eight bytes";
        const std::uint64_t w = keyword_word(e.spelling);
        const unsigned slot = keyword_slot(w);
        if (table.words[slot] != 0) throw "two keywords share a slot: pick another multiplier";
        table.words[slot] = w;
        table.kinds[slot] = e.kind;
    }
    return table;
}
constexpr KeywordTable kKeywords = make_keyword_table();

// The keyword kind of the identifier s[0..len), or Name; `avail` bytes are
// readable from `s` on. Names are so common that the lookup is kept free of
// branches that depend on the name.
inline TokenKind keyword_kind(const char* s, std::uint32_t len, std::uint32_t avail) {
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A name longer than eight bytes gets some word, which is never
        // taken for a keyword because of its length.
        if (avail >= 8) [[likely]] {
            std::memcpy(&w, s, 8);
        } else {
            std::memcpy(&w, s, len);
        }
        w <<= (64 - 8 * len) & 63;
    } else {
        w = keyword_word(std::string_view(s, len < 8 ? len : 8));
    }
    const unsigned slot = keyword_slot(w);
    const bool hit = (kKeywords.words[slot] == w) & (len <= 8);
    const auto name = static_cast<std::uint8_t>(TokenKind::Name);
    const auto keyword = static_cast<std::uint8_t>(kKeywords.kinds[slot]);
    return static_cast<TokenKind>(name ^ ((keyword ^ name) & -static_cast<std::uint8_t>(hit)));
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

enum class StringPrefix : std::uint8_t { None, Plain, Raw, Format, RawFormat, Template, RawTemplate };

// Classifies the letters before a quote as a string prefix.
StringPrefix classify_prefix(const char* s, std::size_t n) {
    if (n == 1) {
        switch (lower(s[0])) {
        case 'r': return StringPrefix::Raw;
        case 'u':
        case 'b': return StringPrefix::Plain;
        case 'f': return StringPrefix::Format;
        case 't': return StringPrefix::Template;
        default: return StringPrefix::None;
        }
    }
    if (n == 2) {
        const char a = lower(s[0]);
        const char b = lower(s[1]);
        const char other = a == 'r' ? b : (b == 'r' ? a : 0);
        if (a == b) return StringPrefix::None;
        switch (other) {
        case 'b': return StringPrefix::Raw;
        case 'f': return StringPrefix::RawFormat;
        case 't': return StringPrefix::RawTemplate;
        default: return StringPrefix::None;
        }
    }
    return StringPrefix::None;
}

// The kinds of the operators that start with one character, indexed by
// that character and then: alone, with '=', doubled, doubled with '='.
constexpr std::array<std::array<TokenKind, 4>, 128> make_operators() {
    std::array<std::array<TokenKind, 4>, 128> table{};
    using K = TokenKind;
    table['*'] = {K::Star, K::StarEqual, K::DoubleStar, K::DoubleStarEqual};
    table['/'] = {K::Slash, K::SlashEqual, K::DoubleSlash, K::DoubleSlashEqual};
    table['<'] = {K::Less, K::LessEqual, K::LeftShift, K::LeftShiftEqual};
    table['>'] = {K::Greater, K::GreaterEqual, K::RightShift, K::RightShiftEqual};
    table['+'] = {K::Plus, K::PlusEqual};
    table['%'] = {K::Percent, K::PercentEqual};
    table['&'] = {K::Amper, K::AmperEqual};
    table['|'] = {K::VBar, K::VBarEqual};
    table['^'] = {K::Circumflex, K::CircumflexEqual};
    table['@'] = {K::At, K::AtEqual};
    table['='] = {K::Equal, K::EqEqual};
    table['!'] = {K::Exclamation, K::NotEqual};
    return table;
}
constexpr std::array<std::array<TokenKind, 4>, 128> kOperators = make_operators();

enum class FrameMode : std::uint8_t { FString, Field, FormatSpecifier };

struct Frame {
    FrameMode mode;
    char quote;             // ' or "
    std::uint8_t quote_len; // 1 or 3
    bool raw;
    bool is_template;
    std::uint8_t nesting;   // Field: 1 for a field of the literal body, +1 per enclosing format specifier
    std::uint32_t level;    // Field: size of `parens_` just after its `{`
    std::uint32_t start;    // offset of the string's first byte
    // FormatSpecifier: a replacement field nested in it has closed.
    bool field_closed = false;
};

struct Paren {
    char ch;
    std::uint32_t offset;
};

class Lexer {
public:
    Lexer(std::string_view text, TokenizeResult& out)
        : s_(text.data()), n_(static_cast<std::uint32_t>(text.size())), out_(out) {}

    void run();
    void finish_tokens() { out_.tokens.resize(static_cast<std::size_t>(tok_ - out_.tokens.data())); }

private:
    char peek(std::uint32_t i) const { return i < n_ ? s_[i] : '\0'; }
    bool at_end() const { return pos_ >= n_; }

    // Tokens are written through `tok_` into the part of the vector between
    // `tok_` and `tok_end_`, which `grow_tokens` sizes ahead of the writes
    // (a Token's default constructor leaves it unwritten, so growing the
    // vector fills nothing and costs less than a size and capacity check per
    // token); `finish_tokens` cuts the vector to what was written.
    [[gnu::always_inline]] void emit(TokenKind kind, std::uint32_t start, std::uint32_t end) {
        if (tok_ == tok_end_) [[unlikely]]
            grow_tokens();
        *tok_++ = Token{kind, start, end};
    }
    [[gnu::noinline]] void grow_tokens() {
        std::vector<Token>& tokens = out_.tokens;
        const auto used = static_cast<std::size_t>(tok_ - tokens.data());
        // The vector is sized up to the room its reservation has left, so it
        // reallocates only once the reservation is used up; the last few
        // places stay free for the end markers the parser appends.
        constexpr std::size_t kSpare = 8;
        const std::size_t left = tokens.capacity() - used;
        const std::size_t room = left > kSpare ? left - kSpare : 0;
        tokens.resize(used + (room != 0 ? room : kTokenBlock));
        tok_ = tokens.data() + used;
        tok_end_ = tokens.data() + tokens.size();
    }
    bool has_tokens() const { return tok_ != out_.tokens.data(); }

    // Errors are rare: their code stays out of the hot paths.
    [[gnu::cold, gnu::noinline]] bool fail(std::string message, std::uint32_t start, std::uint32_t end) {
        out_.errors.push_back(SyntaxError{std::move(message), Range{start, end}});
        return false;
    }
    [[gnu::cold, gnu::noinline]] bool fail(const char* message, std::uint32_t start, std::uint32_t end) {
        return fail(std::string(message), start, end);
    }
    [[gnu::cold, gnu::noinline]] bool fail_bad_byte(std::uint32_t at);
    [[gnu::cold, gnu::noinline]] bool fail_closing(char c, std::uint32_t at, bool in_field);

    // 1-based line of an offset; only used to word error messages.
    std::size_t line_of(std::uint32_t offset) const {
        std::size_t line = 1;
        for (std::uint32_t i = 0; i < offset && i < n_; ++i) {
            if (s_[i] == '\n' || (s_[i] == '\r' && (i + 1 >= n_ || s_[i + 1] != '\n'))) ++line;
        }
        return line;
    }

    // The line CPython names for an error found at the end of the text: the
    // line of the last character.
    std::size_t eof_line() const { return line_of(n_ > 0 ? n_ - 1 : 0); }

    // Length of the line break at `i` (0 when there is none).
    std::uint32_t line_break_at(std::uint32_t i) const {
        const char c = peek(i);
        if (c == '\n') return 1;
        if (c == '\r') return peek(i + 1) == '\n' ? 2 : 1;
        return 0;
    }

    bool in_fstring() const { return frame_count_ > 0; }
    Frame& top() { return frames_[frame_count_ - 1]; }

    [[gnu::always_inline]] inline bool line_start();
    bool finish();
    bool continuation(std::uint32_t start);
    bool name_before_break(std::uint32_t start, std::uint32_t i);
    bool non_ascii_name(std::uint32_t start);
    bool number();
    bool end_of_number(const char* kind);
    bool fail_invalid_character(std::uint32_t start);
    bool string(std::uint32_t start, std::uint32_t quote_at);
    bool check_literal(std::uint32_t start, std::uint32_t end, bool has_backslash);
    bool check_middle(std::uint32_t start, std::uint32_t end);
    bool fstring_start(std::uint32_t start, std::uint32_t quote_at, bool raw, bool is_template);
    bool fstring_text();
    bool close_paren(char c, std::uint32_t start);
    bool push_field(std::uint32_t brace_at, std::uint8_t nesting);
    bool op(TokenKind kind, std::uint32_t start, std::uint32_t len) {
        pos_ = start + len;
        emit(kind, start, pos_);
        line_has_tokens_ = true;
        return true;
    }

    const char* s_;
    std::uint32_t n_;
    std::uint32_t pos_ = 0;
    TokenizeResult& out_;
    Token* tok_ = nullptr;
    Token* tok_end_ = nullptr;

    bool line_has_tokens_ = false;      // a significant token since the last logical line end

    // The stacks are left uninitialised: an entry is written before the
    // count that covers it grows.
    std::array<int, kMaxIndent + 1> indents_;
    std::array<int, kMaxIndent + 1> alt_indents_;
    std::size_t indent_count_ = 0; // levels above column 0

    std::array<Paren, kMaxParens> parens_;
    std::uint32_t paren_count_ = 0;

    // Every Field owns a `{` on `parens_`, every FormatSpecifier frame follows a Field and
    // every nested FString sits in a Field, so this bound always holds.
    std::array<Frame, 3 * kMaxParens + 2> frames_;
    std::size_t frame_count_ = 0;
    std::size_t fstring_count_ = 0;
};

void Lexer::run() {
    if (n_ >= std::numeric_limits<std::uint32_t>::max() - 1) {
        fail("source is too large", 0, 0);
        return;
    }
    if (const void* nul = std::memchr(s_, '\0', n_)) {
        const auto at = static_cast<std::uint32_t>(static_cast<const char*>(nul) - s_);
        fail("source code string cannot contain null bytes", at, at + 1);
        return;
    }
    // About one token per six bytes in ordinary code, one per four in dense
    // tables; denser texts grow.
    out_.tokens.reserve(n_ / 4 + 16);
    tok_ = tok_end_ = out_.tokens.data();
    if (n_ >= 3 && std::memcmp(s_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;

    // The position lives in `i` here and in `pos_` for the member steps,
    // the token cursor in `out` and `out_end` here and in `tok_` and
    // `tok_end_`; `step` hands them over and back around one of them.
    const char* const s = s_;
    const std::uint32_t n = n_;
    std::uint32_t i = pos_;
    Token* out = tok_;
    Token* out_end = tok_end_;
    const auto at = [s, n](std::uint32_t k) { return k < n ? static_cast<unsigned char>(s[k]) : '\0'; };
    const auto step = [&](auto&& member) {
        pos_ = i;
        tok_ = out;
        const bool ok = member();
        i = pos_;
        out = tok_;
        out_end = tok_end_;
        return ok;
    };
    const auto put = [&](TokenKind kind, std::uint32_t start, std::uint32_t end) {
        if (out == out_end) [[unlikely]] {
            tok_ = out;
            grow_tokens();
            out = tok_;
            out_end = tok_end_;
        }
        *out++ = Token{kind, start, end};
    };
    // Every way out of the loop (an error, the end) leaves `tok_` up to date.
    struct CursorBack {
        Token*& from;
        Token*& to;
        ~CursorBack() { to = from; }
    } cursor_back{out, tok_};

    if (!step([&] { return line_start(); })) return;
    for (;;) {
        if (frame_count_ != 0 && top().mode != FrameMode::Field) [[unlikely]] {
            if (!step([&] { return fstring_text(); })) return;
            continue;
        }
        // Blanks between tokens.
        unsigned char c = at(i);
        while ((kClasses[c] & kBlank) != 0) c = at(++i);
        if (i >= n) {
            pos_ = i;
            tok_ = out;
            finish();
            out = tok_;
            return;
        }
        const std::uint32_t start = i;
        // Names are the most common tokens: take them before the dispatch.
        if ((kClasses[c] & kIdentStart) != 0) {
            const std::uint32_t end = skip_ident_chars(s, start + 1, n);
            if (end < n && (kClasses[static_cast<unsigned char>(s[end])] & kNameBreak) != 0) [[unlikely]] {
                if (!step([&] { return name_before_break(start, end); })) return;
                continue;
            }
            put(keyword_kind(s + start, end - start, n - start), start, end);
            line_has_tokens_ = true;
            i = end;
            continue;
        }
        const unsigned char next = at(start + 1);
        // Operators fall through to one emit at the end with their kind and length.
        TokenKind kind;
        std::uint32_t len = 1;
        switch (c) {
        case '#': {
            const std::uint32_t end = find_any<false>(s, start + 1, n, '\n', '\r');
            put(TokenKind::Comment, start, end);
            i = end;
            continue;
        }
        case '\n':
        case '\r': {
            const std::uint32_t end = start + 1 + (c == '\r' && next == '\n');
            const bool logical = paren_count_ == 0;
            put(logical && line_has_tokens_ ? TokenKind::Newline : TokenKind::NonLogicalNewline, start, end);
            i = end;
            if (logical) {
                line_has_tokens_ = false;
                if (!step([&] { return line_start(); })) return;
            }
            continue;
        }
        case '\\':
            if (!step([&] { return continuation(start); })) return;
            continue;
        case '\'':
        case '"':
            if (next != c) {
                // A one-line string without escapes, closed on its line, is
                // taken here; the rest is read by `string`.
                const std::uint32_t close = find_any<true>(s, start + 1, n, static_cast<char>(c), '\\', '\n', '\r');
                if (close < n && s[close] == static_cast<char>(c)) {
                    put(TokenKind::String, start, close + 1);
                    line_has_tokens_ = true;
                    i = close + 1;
                    continue;
                }
            }
            if (!step([&] { return string(start, start); })) return;
            continue;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            // Plain decimal integers (`0`, `12`) ending at a byte that
            // can continue no number are taken here; the rest is read
            // by `number`.
            std::uint32_t end = start + 1;
            if (c != '0') {
                while (is_digit(at(end))) ++end;
            }
            const unsigned char after = at(end);
            if (after != '.' && !is_ident_char(after)) {
                put(TokenKind::Number, start, end);
                line_has_tokens_ = true;
                i = end;
                continue;
            }
            if (!step([&] { return number(); })) return;
            continue;
        }
        case '.':
            if (is_digit(next)) {
                if (!step([&] { return number(); })) return;
                continue;
            }
            if (next == '.' && at(start + 2) == '.') {
                kind = TokenKind::Ellipsis, len = 3;
            } else {
                kind = TokenKind::Dot;
            }
            break;
        case '(':
        case '[':
        case '{':
            if (paren_count_ >= kMaxParens) {
                fail("too many nested parentheses", start, start + 1);
                return;
            }
            parens_[paren_count_++] = Paren{static_cast<char>(c), start};
            kind = c == '(' ? TokenKind::LPar : (c == '[' ? TokenKind::LSqb : TokenKind::LBrace);
            break;
        case ')':
        case ']':
        case '}':
            if (frame_count_ == 0 && paren_count_ > 0) {
                // ')' follows '(' in ASCII; ']' and '}' are two after theirs.
                const char open = parens_[paren_count_ - 1].ch;
                if (c - static_cast<unsigned char>(open) == (open == '(' ? 1 : 2)) {
                    --paren_count_;
                    kind = c == ')' ? TokenKind::RPar : (c == ']' ? TokenKind::RSqb : TokenKind::RBrace);
                    break;
                }
            }
            // Mismatches and the brackets of f-string fields.
            if (!step([&] { return close_paren(static_cast<char>(c), start); })) return;
            continue;
        case ':':
            if (frame_count_ != 0 && top().mode == FrameMode::Field && paren_count_ == top().level) {
                // The format specifier of a replacement field.
                put(TokenKind::Colon, start, start + 1);
                line_has_tokens_ = true;
                i = start + 1;
                Frame specifier = top();
                specifier.mode = FrameMode::FormatSpecifier;
                specifier.field_closed = false;
                frames_[frame_count_++] = specifier;
                continue;
            }
            if (next == '=') {
                kind = TokenKind::ColonEqual, len = 2;
            } else {
                kind = TokenKind::Colon;
            }
            break;
        case ',': kind = TokenKind::Comma; break;
        case ';': kind = TokenKind::Semi; break;
        case '~': kind = TokenKind::Tilde; break;
        case '-':
            if (next == '>') {
                kind = TokenKind::RArrow, len = 2;
                break;
            }
            kind = next == '=' ? TokenKind::MinEqual : TokenKind::Minus, len += next == '=';
            break;
        case '*':
        case '/':
        case '<':
        case '>':
            if (next == c) {
                // **, //, << and >>, perhaps with '='.
                const bool augmented = at(start + 2) == '=';
                kind = kOperators[c][2 + augmented];
                len = 2 + augmented;
                break;
            }
            [[fallthrough]];
        case '+':
        case '%':
        case '&':
        case '|':
        case '^':
        case '@':
        case '=':
        case '!': {
            // One character, or the character and '='.
            const bool augmented = next == '=';
            kind = kOperators[c][augmented];
            len += augmented;
            break;
        }
        default:
            if (c >= 0x80) {
                if (!step([&] { return non_ascii_name(start); })) return;
                continue;
            }
            fail_bad_byte(start);
            return;
        }
        put(kind, start, start + len);
        line_has_tokens_ = true;
        i = start + len;
    }
}

// Measures the indentation of a new line outside brackets and emits
// INDENT/DEDENT. Blank and comment-only lines leave the indentation alone.
inline bool Lexer::line_start() {
    const std::uint32_t begin = pos_;
    int col = 0;
    int alt = 0;
    int cont_col = 0;
    std::uint32_t last_line = begin; // where the last physical line of the indentation begins
    for (;;) {
        const char c = peek(pos_);
        if (c == ' ') {
            const auto k = static_cast<int>(count_spaces(s_, pos_, n_));
            col += k, alt += k, pos_ += static_cast<std::uint32_t>(k);
        } else if (c == '\t') {
            col = (col / kTabSize + 1) * kTabSize;
            ++alt, ++pos_;
        } else if (c == '\f') {
            col = alt = 0;
            ++pos_;
        } else if (c == '\\' && line_break_at(pos_ + 1) != 0) {
            // The column of the first backslash that stands after some
            // indentation is the line's indentation, in both measures; a
            // backslash in column 0 leaves it to what follows, as in CPython.
            if (cont_col == 0) cont_col = col;
            if (!continuation(pos_)) return false;
            last_line = pos_;
        } else {
            break;
        }
    }
    const char c = peek(pos_);
    if (c == '#' || is_line_break(c)) return true;
    if (at_end()) {
        // Whitespace alone on the last line: CPython reports an empty NL.
        if (pos_ > begin) emit(TokenKind::NonLogicalNewline, pos_, pos_);
        return true;
    }
    if (cont_col > 0) col = alt = cont_col;

    const int current = indent_count_ ? indents_[indent_count_] : 0;
    const int current_alt = indent_count_ ? alt_indents_[indent_count_] : 0;
    if (col == current) {
        if (alt != current_alt) return fail("inconsistent use of tabs and spaces in indentation", begin, pos_);
    } else if (col > current) {
        if (indent_count_ + 1 >= kMaxIndent) return fail("too many levels of indentation", begin, pos_);
        if (alt <= current_alt) return fail("inconsistent use of tabs and spaces in indentation", begin, pos_);
        ++indent_count_;
        indents_[indent_count_] = col;
        alt_indents_[indent_count_] = alt;
        emit(TokenKind::Indent, last_line, pos_);
    } else {
        while (indent_count_ > 0 && col < indents_[indent_count_]) {
            --indent_count_;
            emit(TokenKind::Dedent, pos_, pos_);
        }
        const int level = indent_count_ ? indents_[indent_count_] : 0;
        const int level_alt = indent_count_ ? alt_indents_[indent_count_] : 0;
        if (col != level) return fail("unindent does not match any outer indentation level", begin, pos_);
        if (alt != level_alt) return fail("inconsistent use of tabs and spaces in indentation", begin, pos_);
    }
    return true;
}

bool Lexer::finish() {
    if (paren_count_ > 0) {
        const Paren& p = parens_[paren_count_ - 1];
        return fail(std::string("'") + p.ch + "' was never closed", p.offset, p.offset + 1);
    }
    // A last line without its line break ends as if it had one, with an
    // empty NEWLINE (or NL after a comment-only line).
    if (has_tokens()) {
        const TokenKind last = tok_[-1].kind;
        if (last != TokenKind::Newline && last != TokenKind::NonLogicalNewline) {
            emit(line_has_tokens_ ? TokenKind::Newline : TokenKind::NonLogicalNewline, n_, n_);
        }
    }
    for (; indent_count_ > 0; --indent_count_) emit(TokenKind::Dedent, n_, n_);
    emit(TokenKind::EndMarker, n_, n_);
    return true;
}

// A backslash at `start`: joins the next line when a line break follows.
bool Lexer::continuation(std::uint32_t start) {
    const std::uint32_t len = line_break_at(start + 1);
    if (len == 0) {
        if (start + 1 >= n_) return fail("unexpected EOF while parsing", start, start + 1);
        return fail("unexpected character after line continuation character", start, start + 1);
    }
    pos_ = start + 1 + len;
    if (at_end()) return fail("unexpected EOF while parsing", start, pos_);
    return true;
}

bool Lexer::fail_bad_byte(std::uint32_t at) {
    const auto u = static_cast<unsigned char>(s_[at]);
    if (u < 0x20 || u == 0x7F) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", static_cast<unsigned>(u));
        return fail(buf, at, at + 1);
    }
    // '$', '?' and '`' are no Python tokens.
    return fail("invalid syntax", at, at + 1);
}

bool Lexer::close_paren(char c, std::uint32_t start) {
    const bool field = in_fstring() && top().mode == FrameMode::Field;
    if (paren_count_ == 0 || (field && paren_count_ < top().level)) return fail_closing(c, start, field);
    const Paren open = parens_[paren_count_ - 1];
    const char expected = open.ch == '(' ? ')' : (open.ch == '[' ? ']' : '}');
    if (c != expected) return fail_closing(c, start, field);
    const bool closes_field = field && paren_count_ == top().level;
    --paren_count_;
    op(c == ')' ? TokenKind::RPar : (c == ']' ? TokenKind::RSqb : TokenKind::RBrace), start, 1);
    if (closes_field) {
        --frame_count_; // back to the literal text around the field
        if (frame_count_ > 0 && top().mode == FrameMode::FormatSpecifier) top().field_closed = true;
    }
    return true;
}

// A closing bracket that closes nothing, or the wrong bracket.
bool Lexer::fail_closing(char c, std::uint32_t at, bool in_field) {
    if (paren_count_ == 0 || (in_field && paren_count_ < top().level)) {
        return fail(std::string("unmatched '") + c + "'", at, at + 1);
    }
    const Paren open = parens_[paren_count_ - 1];
    if (in_field && paren_count_ == top().level) {
        return fail(std::string("f-string: unmatched '") + c + "'", at, at + 1);
    }
    std::string message =
        std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" + open.ch + "'";
    const std::size_t open_line = line_of(open.offset);
    if (open_line != line_of(at)) message += " on line " + std::to_string(open_line);
    return fail(std::move(message), at, at + 1);
}

// Pushes a replacement field whose `{` is at `brace_at` (already on no stack).
bool Lexer::push_field(std::uint32_t brace_at, std::uint8_t nesting) {
    if (nesting > kMaxFieldNesting) return fail("f-string: expressions nested too deeply", brace_at, brace_at + 1);
    if (paren_count_ >= kMaxParens) return fail("too many nested parentheses", brace_at, brace_at + 1);
    parens_[paren_count_++] = Paren{'{', brace_at};
    Frame field = top();
    field.mode = FrameMode::Field;
    field.nesting = nesting;
    field.level = paren_count_;
    frames_[frame_count_++] = field;
    op(TokenKind::LBrace, brace_at, 1);
    return true;
}

// An ASCII run from `start` to `i` followed by a quote or a byte >= 0x80.
bool Lexer::name_before_break(std::uint32_t start, std::uint32_t i) {
    if (static_cast<unsigned char>(s_[i]) >= 0x80) return non_ascii_name(start);
    if (i - start <= 2) {
        switch (classify_prefix(s_ + start, i - start)) {
        case StringPrefix::None: break;
        case StringPrefix::Plain:
        case StringPrefix::Raw: return string(start, i);
        case StringPrefix::Format: return fstring_start(start, i, false, false);
        case StringPrefix::RawFormat: return fstring_start(start, i, true, false);
        case StringPrefix::Template: return fstring_start(start, i, false, true);
        case StringPrefix::RawTemplate: return fstring_start(start, i, true, true);
        }
    }
    pos_ = i;
    emit(keyword_kind(s_ + start, i - start, n_ - start), start, i);
    line_has_tokens_ = true;
    return true;
}

// An identifier holding non-ASCII characters: every byte >= 0x80 belongs
// to the run, then each character must be XID_Start (first) or
// XID_Continue (rest).
bool Lexer::non_ascii_name(std::uint32_t start) {
    std::uint32_t end = start;
    while (end < n_ && (is_ident_char(static_cast<unsigned char>(s_[end])) || static_cast<unsigned char>(s_[end]) >= 0x80)) {
        ++end;
    }
    std::uint32_t i = start;
    bool first = true;
    while (i < end) {
        const auto u = static_cast<unsigned char>(s_[i]);
        if (u < 0x80) {
            if (first && !is_ident_start(u)) return fail_invalid_character(i);
            ++i;
        } else {
            const DecodedChar d = decode_utf8(s_ + i, end - i);
            if (d.length == 0) return fail("invalid UTF-8 in identifier", i, i + 1);
            const bool ok = first ? (u_hasBinaryProperty(static_cast<UChar32>(d.code_point), UCHAR_XID_START) != 0)
                                  : (u_hasBinaryProperty(static_cast<UChar32>(d.code_point), UCHAR_XID_CONTINUE) != 0);
            if (!ok) return fail_invalid_character(i);
            i += d.length;
        }
        first = false;
    }
    pos_ = end;
    emit(TokenKind::Name, start, end);
    line_has_tokens_ = true;
    return true;
}

bool Lexer::fail_invalid_character(std::uint32_t at) {
    const DecodedChar d = decode_utf8(s_ + at, n_ - at);
    if (d.length == 0) return fail("invalid UTF-8 in identifier", at, at + 1);
    char buf[64];
    if (is_printable(d.code_point)) {
        std::snprintf(buf, sizeof buf, "invalid character '%.*s' (U+%04X)", static_cast<int>(d.length), s_ + at,
                      static_cast<unsigned>(d.code_point));
    } else {
        std::snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", static_cast<unsigned>(d.code_point));
    }
    return fail(buf, at, at + d.length);
}

// After the digits of a number: a letter that can start no keyword makes
// the literal invalid. Letters that begin a keyword which may follow a
// number (`1if x else 2`) end the number, as CPython accepts them.
bool Lexer::end_of_number(const char* kind) {
    const char c = peek(pos_);
    const auto starts = [&](std::string_view word) {
        return pos_ + word.size() <= n_ && std::memcmp(s_ + pos_, word.data(), word.size()) == 0;
    };
    bool keyword = false;
    switch (c) {
    case 'a': keyword = starts("and"); break;
    case 'e': keyword = starts("else"); break;
    case 'f': keyword = starts("for"); break;
    case 'i': keyword = starts("if") || starts("in") || starts("is"); break;
    case 'n': keyword = starts("not"); break;
    case 'o': keyword = starts("or"); break;
    default: break;
    }
    if (keyword) return true;
    if (is_ident_char(static_cast<unsigned char>(c))) {
        return fail(std::string("invalid ") + kind + " literal", pos_, pos_ + 1);
    }
    return true;
}

bool Lexer::number() {
    const std::uint32_t start = pos_;
    auto at = [&]() { return static_cast<unsigned char>(peek(pos_)); };
    // Digits with single underscores between them; false on a bad underscore.
    auto decimal_tail = [&]() -> bool {
        for (;;) {
            while (is_digit(at())) ++pos_;
            if (at() != '_') return true;
            ++pos_;
            if (!is_digit(at())) return fail("invalid decimal literal", pos_ - 1, pos_);
        }
    };
    auto exponent = [&]() -> bool {
        // At 'e' or 'E'.
        const std::uint32_t e = pos_;
        ++pos_;
        if (at() == '+' || at() == '-') {
            ++pos_;
            if (!is_digit(at())) return fail("invalid decimal literal", pos_, pos_ < n_ ? pos_ + 1 : pos_);
        } else if (!is_digit(at())) {
            // `1else`: the number ends before the keyword.
            pos_ = e;
            return end_of_number("decimal");
        }
        return decimal_tail();
    };
    auto fraction_and_rest = [&]() -> bool {
        // After the '.', at the first fraction digit (if any).
        if (is_digit(at()) && !decimal_tail()) return false;
        if (at() == 'e' || at() == 'E') {
            if (!exponent()) return false;
            if (!out_.errors.empty()) return false;
        }
        if (at() == 'j' || at() == 'J') {
            ++pos_;
            return end_of_number("imaginary");
        }
        return end_of_number("decimal");
    };
    auto radix = [&](auto is_valid, const char* kind) -> bool {
        ++pos_; // past the x, o or b
        for (;;) {
            if (at() == '_') ++pos_;
            if (!is_valid(at())) {
                if (is_digit(at()) && kind[0] != 'h') {
                    return fail(std::string("invalid digit '") + static_cast<char>(at()) + "' in " + kind + " literal",
                                pos_, pos_ + 1);
                }
                return fail(std::string("invalid ") + kind + " literal", pos_, pos_ < n_ ? pos_ + 1 : pos_);
            }
            while (is_valid(at())) ++pos_;
            if (at() != '_') break;
        }
        if (is_digit(at())) {
            return fail(std::string("invalid digit '") + static_cast<char>(at()) + "' in " + kind + " literal", pos_,
                        pos_ + 1);
        }
        return end_of_number(kind);
    };

    bool ok = true;
    if (at() == '.') {
        ++pos_;
        ok = fraction_and_rest();
    } else if (at() == '0') {
        ++pos_;
        const char c = static_cast<char>(at());
        if (c == 'x' || c == 'X') {
            ok = radix([](unsigned char d) { return is_hex_digit(d); }, "hexadecimal");
        } else if (c == 'o' || c == 'O') {
            ok = radix([](unsigned char d) { return d >= '0' && d <= '7'; }, "octal");
        } else if (c == 'b' || c == 'B') {
            ok = radix([](unsigned char d) { return d == '0' || d == '1'; }, "binary");
        } else {
            // Zeros, then perhaps other digits: only a float or an imaginary
            // number may have them.
            for (;;) {
                if (at() == '_') {
                    ++pos_;
                    if (!is_digit(at())) {
                        fail("invalid decimal literal", pos_ - 1, pos_);
                        ok = false;
                        break;
                    }
                }
                if (at() != '0') break;
                ++pos_;
            }
            if (ok) {
                const std::uint32_t zeros_end = pos_;
                bool nonzero = false;
                if (is_digit(at())) {
                    nonzero = true;
                    ok = decimal_tail();
                }
                if (ok) {
                    if (at() == '.') {
                        ++pos_;
                        ok = fraction_and_rest();
                    } else if (at() == 'e' || at() == 'E' || at() == 'j' || at() == 'J') {
                        ok = fraction_and_rest();
                    } else if (nonzero) {
                        ok = fail("leading zeros in decimal integer literals are not permitted; use an 0o prefix for "
                                  "octal integers",
                                  start, zeros_end > start + 1 ? zeros_end : start + 1);
                    } else {
                        ok = end_of_number("decimal");
                    }
                }
            }
        }
    } else {
        ok = decimal_tail();
        if (ok) {
            if (at() == '.') ++pos_;
            ok = fraction_and_rest();
        }
    }
    if (!ok || !out_.errors.empty()) return false;
    emit(TokenKind::Number, start, pos_);
    line_has_tokens_ = true;
    return true;
}

// A string or bytes literal whose prefix starts at `start` and whose first
// quote is at `quote_at`.
bool Lexer::string(std::uint32_t start, std::uint32_t quote_at) {
    const char quote = s_[quote_at];
    std::uint32_t i = quote_at + 1;
    std::uint32_t quote_len = 1;
    if (peek(i) == quote) {
        if (peek(i + 1) == quote) {
            quote_len = 3;
            i += 2;
        } else {
            // The empty string.
            pos_ = i + 1;
            emit(TokenKind::String, start, pos_);
            line_has_tokens_ = true;
            return true;
        }
    }
    bool has_backslash = false;
    bool checked_escape = false; // \x, \u, \U or \N: escapes that can be malformed
    // A triple-quoted string stops only at quotes and backslashes.
    for (;;) {
        i = quote_len == 1 ? find_any<true>(s_, i, n_, quote, '\\', '\n', '\r') : find_any<false>(s_, i, n_, quote, '\\');
        if (i >= n_ || (quote_len == 1 && is_line_break(s_[i]))) {
            // Inside an f-string expression, an unterminated string that
            // uses the f-string's own quotes is a field missing its `}`.
            if (in_fstring()) {
                const Frame& f = top();
                if (f.quote == quote && f.quote_len == quote_len) return fail("f-string: expecting '}'", start, i);
            }
            const std::string line = std::to_string(i >= n_ ? eof_line() : line_of(i));
            if (quote_len == 3) {
                return fail("unterminated triple-quoted string literal (detected at line " + line + ")", start, i);
            }
            return fail("unterminated string literal (detected at line " + line + ")", start, i);
        }
        const char c = s_[i];
        if (c == quote) {
            if (quote_len == 1) {
                ++i;
                break;
            }
            if (peek(i + 1) == quote && peek(i + 2) == quote) {
                i += 3;
                break;
            }
            ++i;
        } else if (c == '\\') {
            // The escaped character never ends the string (raw strings too).
            has_backslash = true;
            const char e = peek(i + 1);
            checked_escape |= e == 'x' || e == 'u' || e == 'U' || e == 'N';
            i += 2;
            if (i - 1 < n_ && s_[i - 1] == '\r' && peek(i) == '\n') ++i;
            if (i > n_) i = n_;
        }
    }
    // Only bytes, and strings with escapes that take digits or a name, can
    // hold what the decoder rejects.
    bool bytes = false;
    bool raw = false;
    for (std::uint32_t k = start; k < quote_at; ++k) {
        bytes |= lower(s_[k]) == 'b';
        raw |= lower(s_[k]) == 'r';
    }
    if ((bytes || (checked_escape && !raw)) && !check_literal(start, i, has_backslash)) return false;
    pos_ = i;
    emit(TokenKind::String, start, i);
    line_has_tokens_ = true;
    return true;
}

// Rejects what Python's decoder rejects in a finished literal: bad
// escapes, and non-ASCII characters in bytes.
bool Lexer::check_literal(std::uint32_t start, std::uint32_t end, bool has_backslash) {
    const LiteralParts parts = split_literal(std::string_view(s_ + start, end - start));
    if (!parts.ok) return true;
    if (!parts.bytes && (parts.raw || !has_backslash)) return true;
    const auto body_at = static_cast<std::uint32_t>(parts.body.data() - s_);
    EscapeError error;
    if (decode_literal_body(parts.body, parts.raw, parts.bytes, false, nullptr, &error)) return true;
    if (parts.bytes && error.message[0] == 'b') return fail(std::move(error.message), start, end);
    return fail(std::move(error.message), body_at + error.start, body_at + error.end);
}

// Rejects the bad escapes of one f-string middle.
bool Lexer::check_middle(std::uint32_t start, std::uint32_t end) {
    if (std::memchr(s_ + start, '\\', end - start) == nullptr) return true;
    EscapeError error;
    if (decode_literal_body(std::string_view(s_ + start, end - start), false, false, true, nullptr, &error)) return true;
    return fail(std::move(error.message), start + error.start, start + error.end);
}

bool Lexer::fstring_start(std::uint32_t start, std::uint32_t quote_at, bool raw, bool is_template) {
    if (fstring_count_ + 1 >= kMaxFStringNesting) return fail("too many nested f-strings", start, quote_at + 1);
    const char quote = s_[quote_at];
    std::uint8_t quote_len = 1;
    if (peek(quote_at + 1) == quote && peek(quote_at + 2) == quote) quote_len = 3;
    pos_ = quote_at + quote_len;
    emit(is_template ? TokenKind::TStringStart : TokenKind::FStringStart, start, pos_);
    line_has_tokens_ = true;
    frames_[frame_count_++] = Frame{FrameMode::FString, quote, quote_len, raw, is_template, 0, 0, start};
    ++fstring_count_;
    return true;
}

// Literal text of an f-string body or of a format specifier, up to the next
// replacement field, the end of the specifier or the closing quotes. `{{` and
// `}}` in the body end a middle token after their first brace; the second
// brace is covered by no token (as CPython's tokenize reports them).
bool Lexer::fstring_text() {
    const Frame f = top();
    const bool in_specifier = f.mode == FrameMode::FormatSpecifier;
    const TokenKind middle = f.is_template ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    std::uint32_t lit = pos_;
    std::uint32_t i = pos_;
    auto flush = [&](std::uint32_t end) {
        if (end <= lit) return true;
        if (!f.raw && !check_middle(lit, end)) return false;
        emit(middle, lit, end);
        return true;
    };
    const char* what = f.is_template ? "t-string" : "f-string";
    for (;;) {
        if (i >= n_) {
            const std::string line = std::to_string(eof_line());
            if (in_specifier) {
                return fail(std::string(what) + ": expecting '}'", i, i);
            }
            if (f.quote_len == 3) {
                return fail(std::string("unterminated triple-quoted ") + what + " literal (detected at line " + line +
                                ")",
                            f.start, n_);
            }
            return fail(std::string("unterminated ") + what + " literal (detected at line " + line + ")", f.start, n_);
        }
        const char c = s_[i];
        if (c == f.quote && (f.quote_len == 1 || (peek(i + 1) == c && peek(i + 2) == c))) {
            if (in_specifier) return fail(std::string(what) + ": expecting '}'", i, i + f.quote_len);
            if (!flush(i)) return false;
            pos_ = i + f.quote_len;
            emit(f.is_template ? TokenKind::TStringEnd : TokenKind::FStringEnd, i, pos_);
            --frame_count_;
            --fstring_count_;
            return true;
        }
        if (is_line_break(c) && f.quote_len == 1) {
            if (in_specifier && !f.field_closed) {
                // A line break ends the specifier; the field's ordinary
                // tokens follow.
                if (!flush(i)) return false;
                pos_ = i;
                --frame_count_;
                return true;
            }
            return fail(std::string("unterminated ") + what + " literal (detected at line " +
                            std::to_string(line_of(f.start)) + ")",
                        f.start, i);
        }
        if (c == '{') {
            if (!in_specifier && peek(i + 1) == '{') {
                if (!flush(i + 1)) return false;
                i += 2;
                lit = i;
                continue;
            }
            if (!flush(i)) return false;
            pos_ = i;
            const std::uint8_t nesting = in_specifier ? static_cast<std::uint8_t>(frames_[frame_count_ - 2].nesting + 1) : 1;
            return push_field(i, nesting);
        }
        if (c == '}') {
            if (!in_specifier) {
                if (peek(i + 1) == '}') {
                    if (!flush(i + 1)) return false;
                    i += 2;
                    lit = i;
                    continue;
                }
                return fail(std::string(what) + ": single '}' is not allowed", i, i + 1);
            }
            // The end of the format specifier closes its replacement field.
            if (!flush(i)) return false;
            pos_ = i;
            --frame_count_; // the FormatSpecifier frame; the Field's `}` is handled as a closing bracket
            return close_paren('}', i);
        }
        if (c == '\\') {
            const char e = peek(i + 1);
            if (e == '{' || e == '}') {
                ++i; // a backslash does not escape a brace
                continue;
            }
            if (!f.raw && e == 'N' && peek(i + 2) == '{') {
                // \N{NAME}: the braces belong to the escape.
                std::uint32_t j = i + 3;
                while (j < n_ && s_[j] != '}' && s_[j] != '{' && s_[j] != f.quote && !is_line_break(s_[j])) ++j;
                if (j < n_ && s_[j] == '}') {
                    // CPython's tokenize ends a middle token after the escape.
                    if (!flush(j + 1)) return false;
                    lit = j + 1;
                    i = j + 1;
                } else {
                    i = j;
                }
                continue;
            }
            i += 2;
            if (e == '\r' && peek(i) == '\n') ++i;
            if (i > n_) i = n_;
            continue;
        }
        ++i;
    }
}

} // namespace

TokenizeResult tokenize(std::string_view text) {
    TokenizeResult result;
    tokenize_into(text, result);
    return result;
}

void tokenize_into(std::string_view text, TokenizeResult& out) {
    out.tokens.clear();
    out.errors.clear();
    Lexer lexer(text, out);
    lexer.run();
    lexer.finish_tokens();
}

} // namespace kel::py
