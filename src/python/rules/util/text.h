// Text helpers of the layout and comment rules: Unicode White_Space tests
// and trims over UTF-8, and the line texts of a source (split at every line
// feed, a carriage return staying at the end of its line).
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


// The line texts of a source: element n - 1 holds line n. There is one more
// line than there are line feeds, so a text ending with a line feed has an
// empty last line. For a text without carriage returns whose LineMap is
// shared (py::SharedLineMap), the line starts are those of that map and
// nothing is built.
class LineTexts {
public:
    explicit LineTexts(std::string_view text);
    LineTexts(const LineTexts&) = delete;
    LineTexts& operator=(const LineTexts&) = delete;

    std::size_t count() const { return starts_.size(); }
    // True when the text has a line text for 1-based `line`.
    bool has(std::size_t line) const { return line >= 1 && line <= starts_.size(); }
    // Byte offset where line text `line` begins (requires has(line)).
    std::uint32_t start(std::size_t line) const { return starts_[line - 1]; }
    // Line text `line` without its line feed (requires has(line)).
    std::string_view operator[](std::size_t line) const;
    std::string_view source() const { return text_; }
    // 1-based line text holding `offset`; the end of the text belongs to
    // the last line. Not for use from two threads at once.
    std::size_t line_of(std::uint32_t offset) const;

private:
    std::string_view text_;
    py::LineStarts own_starts_;
    std::span<const std::uint32_t> starts_;
    mutable std::size_t last_line_ = 0; // the last answer of line_of, where the next search starts
};

// The line texts of a source together with its positions, which are those
// of py::LineMap (a line also ends at a lone carriage return). A text
// without carriage returns has the same lines both ways, so the line texts
// serve for both and no LineMap is built.
class SourceLines {
public:
    explicit SourceLines(std::string_view text);

    const LineTexts& texts() const { return texts_; }
    std::string_view source() const { return texts_.source(); }

    // As py::LineMap::line_of and py::LineMap::position_of.
    std::size_t line_of(std::uint32_t offset) const;
    std::pair<std::size_t, std::size_t> position_of(std::uint32_t offset) const;

    // True when the positions' lines are the line texts (the text holds no
    // carriage return), so that line n of a position starts at
    // texts().start(n).
    bool positions_follow_texts() const { return map_ == nullptr; }

private:
    LineTexts texts_;
    const py::LineMap* map_ = nullptr;   // only for a text holding a carriage return
    std::optional<py::LineMap> own_map_; // when no shared map serves
};

} // namespace kel::rules
