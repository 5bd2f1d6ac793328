// Text helpers of the layout and comment rules: Unicode White_Space tests
// and trims over UTF-8, and the line texts of a source (the lines of
// py::LineMap, each without its line break).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "python/syntax/line_map.h"

namespace kel::rules {

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

namespace detail {
// The trims below past their first test.
std::string_view trim_start_rest(std::string_view text);
std::string_view trim_end_rest(std::string_view text);

// True for a byte that is a character of its own and no white space:
// printable ASCII past the space.
inline bool is_plain_graphic(char c) { return c > ' ' && c < 0x7F; }
} // namespace detail

// Trims of Unicode white space. Bytes that are not well-formed UTF-8 count
// as non-white space. Most texts met start and end with a plain character,
// which is answered here without a call.
inline std::string_view trim_start(std::string_view text) {
    if (!text.empty() && detail::is_plain_graphic(text.front())) return text;
    return detail::trim_start_rest(text);
}
inline std::string_view trim_end(std::string_view text) {
    if (!text.empty() && detail::is_plain_graphic(text.back())) return text;
    return detail::trim_end_rest(text);
}
inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// True when `text` holds only white space.
inline bool is_blank(std::string_view text) { return trim_start(text).empty(); }

// The first scalar value of `text`; a negative value when the text is empty
// or does not start with a well-formed sequence.
std::int32_t first_code_point(std::string_view text);


// The line texts of a source: element n - 1 holds line n. Lines are those
// of py::LineMap: they end after "\n", after "\r\n" and after a "\r" that
// no "\n" follows, so a text ending with a line break has an empty last
// line. A line text holds no line break, and line 1 of a text that starts
// with a byte-order mark begins after the mark. Given the text's line
// index (a check's shared one), its line starts serve and nothing is built.
class LineTexts {
public:
    explicit LineTexts(std::string_view text);
    // `map` is the LineMap of `text` and outlives this object.
    LineTexts(std::string_view text, const py::LineMap& map);
    LineTexts(const LineTexts&) = delete;
    LineTexts& operator=(const LineTexts&) = delete;

    std::size_t count() const { return starts_.size(); }
    // True when the text has a line text for 1-based `line`.
    bool has(std::size_t line) const { return line >= 1 && line <= starts_.size(); }
    // Byte offset where line text `line` begins (requires has(line)): past
    // the byte-order mark on line 1.
    std::uint32_t start(std::size_t line) const { return line == 1 ? first_start_ : starts_[line - 1]; }
    // Line text `line` without its line break (requires has(line)).
    std::string_view operator[](std::size_t line) const;
    std::string_view source() const { return text_; }
    // 1-based line text holding `offset`; the end of the text belongs to
    // the last line. Not for use from two threads at once.
    std::size_t line_of(std::uint32_t offset) const;

private:
    std::string_view text_;
    std::optional<py::LineMap> own_map_; // when no map is given
    std::span<const std::uint32_t> starts_;
    std::uint32_t first_start_ = 0; // 3 after a byte-order mark
    mutable std::size_t last_line_ = 0; // the last answer of line_of, where the next search starts
};

// The line texts of a source together with its positions, which are those
// of py::LineMap: line n of a position is line text n, and its column counts
// the characters from texts().start(n).
class SourceLines {
public:
    explicit SourceLines(std::string_view text) : texts_(text) {}
    SourceLines(std::string_view text, const py::LineMap& map) : texts_(text, map) {}

    const LineTexts& texts() const { return texts_; }
    std::string_view source() const { return texts_.source(); }

    // As py::LineMap::line_of and py::LineMap::position_of.
    std::size_t line_of(std::uint32_t offset) const { return texts_.line_of(offset); }
    std::pair<std::size_t, std::size_t> position_of(std::uint32_t offset) const;

private:
    LineTexts texts_;
};

} // namespace kel::rules
