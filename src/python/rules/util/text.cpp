#include "python/rules/util/text.h"

#include <algorithm>
#include <cstring>

#include <unicode/utf8.h>

namespace kel::rules {

bool is_white_space(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view detail::trim_start_rest(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    // Indentation first, eight spaces at a time: it is most of the white
    // space met.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    for (std::uint64_t word; i + 8 <= length; i += 8) {
        // Copied out because the text may start at any alignment. A word that is not all spaces,
        // or a tail under eight bytes, is left to the loop below.
        std::memcpy(&word, s + i, sizeof word);
        if (word != kEightSpaces) break;
    }
    while (i < length) {
        if (s[i] < 0x80) {
            if (!is_white_space(s[i])) break;
            ++i;
            continue;
        }
        // Decoding advances its index even over a character that is then rejected, so it runs on a
        // copy and `i` moves only past accepted white space.
        std::int32_t next = i;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        i = next;
    }
    return text.substr(static_cast<std::size_t>(i));
}

std::string_view detail::trim_end_rest(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        if (s[end - 1] < 0x80) {
            if (!is_white_space(s[end - 1])) break;
            --end;
            continue;
        }
        // `U8_PREV` steps back to the start of the sequence, so `end` never cuts a character in
        // two.
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        end = prev;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

std::int32_t first_code_point(std::string_view text) {
    if (text.empty()) return -1;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

LineTexts::LineTexts(std::string_view text) : text_(text) {
    starts_ = own_map_.emplace(text).starts();
    if (text.starts_with("\xEF\xBB\xBF")) first_start_ = 3;
}

LineTexts::LineTexts(std::string_view text, const py::LineMap& map) : text_(text), starts_(map.starts()) {
    if (text.starts_with("\xEF\xBB\xBF")) first_start_ = 3;
}

std::string_view LineTexts::operator[](std::size_t line) const {
    const std::size_t begin = start(line);
    std::size_t end = text_.size();
    if (line < starts_.size()) {
        // The break ends where the next line starts: "\n", "\r" or "\r\n".
        end = starts_[line] - 1;
        if (text_[end] == '\n' && end > begin && text_[end - 1] == '\r') --end;
    }
    return text_.substr(begin, end - begin);
}

std::size_t LineTexts::line_of(std::uint32_t offset) const {
    // Lookups mostly go forward by a few lines: try the lines from the last
    // answer on before searching.
    std::size_t line = last_line_;
    // Fails on the first call, when `last_line_` is 0, and when the offset lies before the
    // remembered line; both take the full search.
    if (line >= 1 && line <= starts_.size() && starts_[line - 1] <= offset) {
        for (const std::size_t stop = std::min(starts_.size(), line + 4); line < stop; ++line) {
            if (starts_[line] > offset) return last_line_ = line;
        }
        if (line == starts_.size()) return last_line_ = line;
        // Line `line` starts at or before the offset.
        return last_line_ = py::line_from(starts_, line, offset);
    }
    return last_line_ = py::count_starts_up_to(starts_, offset);
}

std::pair<std::size_t, std::size_t> SourceLines::position_of(std::uint32_t offset) const {
    const std::string_view text = texts_.source();
    // The same count as LineMap's: one column per byte that does not
    // continue a UTF-8 sequence, from the start of the line text, which on
    // line 1 is past a byte-order mark.
    const std::size_t line = texts_.line_of(offset);
    const std::size_t start = texts_.start(line);
    const std::size_t end = std::min<std::size_t>(offset, text.size());
    const std::size_t column = 1 + (end > start ? py::count_characters(text.substr(start, end - start)) : 0);
    return {line, column};
}

} // namespace kel::rules
