/*
 * Converts between byte offsets, protocol positions and kel's 1-based columns, on top of a sorted
 * list of line starts. LineIndex finds the line by binary search, and the column is then measured
 * by walking the UTF-8 characters of the line. Far into long lines most of the walk is replaced by
 * marks, running character counts kept at intervals through the text and built on first demand.
 * The index holds no text, so callers pass the same text that it was last rebuilt or updated for.
 */
#include "server/lsp/positions.h"

#include <algorithm>

namespace kel::lsp {
namespace {

// The length in bytes of the UTF-8 sequence that `lead` starts; a byte
// that starts none counts as one character of its own.
std::size_t sequence_length(unsigned char lead) {
    // Bytes below 0xC0 are ASCII or stray continuation bytes; both advance by one, so a walk over
    // malformed text still moves forward.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

// What one character of `bytes` UTF-8 bytes counts in `encoding`.
std::size_t units_of(std::size_t bytes, PositionEncoding encoding) {
    switch (encoding) {
    case PositionEncoding::utf8:
        return bytes;
    case PositionEncoding::utf16:
        // UTF-16 needs a surrogate pair for characters beyond U+FFFF, which are the ones UTF-8
        // writes in four bytes.
        return bytes == 4 ? 2 : 1;
    case PositionEncoding::utf32:
        return 1;
    }
    return 1;
}

} // namespace

std::string_view encoding_name(PositionEncoding encoding) {
    switch (encoding) {
    case PositionEncoding::utf8:
        return "utf-8";
    case PositionEncoding::utf16:
        return "utf-16";
    case PositionEncoding::utf32:
        return "utf-32";
    }
    return "utf-16";
}

std::optional<PositionEncoding> parse_encoding(std::string_view name) {
    for (const PositionEncoding encoding : {PositionEncoding::utf8, PositionEncoding::utf16, PositionEncoding::utf32}) {
        if (name == encoding_name(encoding)) return encoding;
    }
    return std::nullopt;
}

void LineIndex::rebuild(std::string_view text) {
    marks_.clear();
    marked_ = false;
    starts_.clear();
    // The list starts with 0 even for an empty text, so there is at least one line. A trailing
    // break opens a last empty line: "a\n" gives the starts 0 and 2.
    starts_.push_back(0);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end) {
        // Most bytes are neither: find the next break quickly.
        const char* next = std::find_if(p, end, [](char ch) { return ch == '\n' || ch == '\r'; });
        if (next == end) break;
        p = next + 1;
        if (*next == '\r' && p != end && *p == '\n') ++p;
        starts_.push_back(static_cast<std::size_t>(p - begin));
    }
}

void LineIndex::replace(std::string_view text, std::size_t start, std::size_t removed, std::size_t inserted) {
    marks_.clear();
    marked_ = false;
    // A line start is the place after a break. Those after a break that
    // lies before `start - 1` stay; those after a break in the bytes that
    // come after the edit move with them; between, the new bytes (and the
    // one before them, a "\r" that may now pair with a "\n") are scanned.
    const std::size_t scan_from = start == 0 ? 0 : start - 1;
    const std::size_t scan_to = start + inserted; // the starts up to here come from the scan
    // Starts from `start` through `start + removed` are dropped, since the breaks before them were
    // removed or are scanned again. In "ab\ncd\nef" the starts are 0, 3 and 6; replacing the two
    // bytes at 4 with "x" drops 6, scans bytes 3 and 4 without finding a break, and leaves 0 and
    // 3.
    const auto head_end = std::lower_bound(starts_.begin() + 1, starts_.end(), start);
    const auto tail_begin = std::upper_bound(head_end, starts_.end(), start + removed);
    std::vector<std::size_t> scanned;
    for (std::size_t p = scan_from; p < scan_to && p < text.size(); ++p) {
        const char ch = text[p];
        // A "\r" directly before a "\n" is passed over, because the "\n" gives the line start:
        // either later in this scan or as an entry kept in the tail.
        if (ch == '\n' || (ch == '\r' && (p + 1 == text.size() || text[p + 1] != '\n'))) scanned.push_back(p + 1);
    }
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    if (shift != 0) {
        for (auto it = tail_begin; it != starts_.end(); ++it) *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + shift);
    }
    const auto kept_begin = starts_.erase(head_end, tail_begin);
    starts_.insert(kept_begin, scanned.begin(), scanned.end());
}

std::size_t LineIndex::line_end(std::string_view text, std::size_t line) const {
    std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text.size();
    // The break goes in two steps, "\n" then "\r", which covers all three kinds; the comparison
    // with the line's start stops an empty line from reaching back into the one before.
    if (end > starts_[line] && text[end - 1] == '\n') --end;
    if (end > starts_[line] && text[end - 1] == '\r') --end;
    return end;
}

std::size_t LineIndex::line_of(std::size_t offset) const {
    // The first entry is 0, so the search lands past at least one start and the subtraction cannot
    // wrap. An offset beyond the text falls on the last line.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

namespace {

bool is_continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

void count_bytes(std::string_view bytes, LineIndex::Count& count) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        count.chars += (byte & 0xC0) != 0x80;
        count.wide += byte >= 0xF0 && byte < 0xF8;
    }
}

std::size_t units_between(LineIndex::Count from, LineIndex::Count to, std::size_t from_byte, std::size_t to_byte,
                          PositionEncoding encoding) {
    switch (encoding) {
    case PositionEncoding::utf8:
        return to_byte - from_byte;
    case PositionEncoding::utf16:
        // With "a" and one four-byte character between the two places, chars grows by 2 and wide
        // by 1, which gives 3 UTF-16 units.
        return (to.chars - from.chars) + (to.wide - from.wide);
    case PositionEncoding::utf32:
        return to.chars - from.chars;
    }
    return to.chars - from.chars;
}

// Below this distance from its line's start a place is measured by walking
// the line; from it on, through the marks.
constexpr std::size_t kWalkLimit = 2 * LineIndex::kMarkSpacing;

} // namespace

const std::vector<LineIndex::Mark>& LineIndex::marks(std::string_view text) const {
    if (marked_) return marks_;
    marks_.clear();
    marks_.reserve(text.size() / kMarkSpacing + 1);
    Count count;
    std::size_t at = 0;
    marks_.push_back(Mark{0, count});
    while (at + kMarkSpacing < text.size()) {
        std::size_t next = at + kMarkSpacing;
        while (next < text.size() && is_continuation(text[next])) ++next;
        count_bytes(text.substr(at, next - at), count);
        at = next;
        marks_.push_back(Mark{at, count});
    }
    marked_ = true;
    return marks_;
}

LineIndex::Count LineIndex::count_before(std::string_view text, std::size_t offset) const {
    const std::vector<Mark>& all = marks(text);
    const auto after = std::upper_bound(all.begin(), all.end(), offset,
                                        [](std::size_t value, const Mark& mark) { return value < mark.byte; });
    const Mark& mark = *std::prev(after);
    Count count = mark.count;
    count_bytes(text.substr(mark.byte, offset - mark.byte), count);
    return count;
}

Offset offset_of(std::string_view text, const LineIndex& lines, Position position, PositionEncoding encoding) {
    if (position.line >= lines.line_count()) return Offset{text.size(), true};
    std::size_t offset = lines.line_start(position.line);
    const std::size_t end = lines.line_end(text, position.line);
    std::size_t units = 0;
    // Both conditions matter: near the start of even a huge line, a short walk is cheaper than
    // building or searching the marks.
    if (end - offset > kWalkLimit && position.character > LineIndex::kMarkSpacing / 4) {
        // A long line: the walk starts at the last mark before the place.
        const std::size_t start = offset;
        const LineIndex::Count before = lines.count_before(text, start);
        const std::vector<LineIndex::Mark>& marks = lines.marks(text);
        const auto units_at = [&](const LineIndex::Mark& mark) {
            return units_between(before, mark.count, start, mark.byte, encoding);
        };
        auto first = std::upper_bound(marks.begin(), marks.end(), start,
                                      [](std::size_t value, const LineIndex::Mark& mark) { return value < mark.byte; });
        auto last = std::upper_bound(first, marks.end(), end,
                                     [](std::size_t value, const LineIndex::Mark& mark) { return value < mark.byte; });
        // Units do not shrink from one mark to the next, so the marks at or before the wanted
        // character form a prefix that can be searched by halving.
        const auto beyond = std::partition_point(
            first, last, [&](const LineIndex::Mark& mark) { return units_at(mark) <= position.character; });
        if (beyond != first) {
            offset = std::prev(beyond)->byte;
            units = units_at(*std::prev(beyond));
        }
    }
    while (units < position.character) {
        if (offset >= end) return Offset{end, true};
        const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[offset])), end - offset);
        units += units_of(length, encoding);
        offset += length;
    }
    // The walk takes whole characters and may overshoot. For UTF-16 character 2 in "a" followed by
    // a four-byte character, units go to 1, then 3, and the result is the offset after that
    // character, clamped.
    return Offset{offset, units != position.character};
}

Position position_of(std::string_view text, const LineIndex& lines, std::size_t offset, PositionEncoding encoding) {
    offset = std::min(offset, text.size());
    const std::size_t line = lines.line_of(offset);
    std::size_t at = lines.line_start(line);
    if (offset - at > kWalkLimit) {
        // Far into a long line: counted through the marks.
        const std::size_t start = at;
        while (offset > start && offset < text.size() && is_continuation(text[offset])) --offset;
        const LineIndex::Count from = lines.count_before(text, start);
        const LineIndex::Count to = lines.count_before(text, offset);
        return Position{line, units_between(from, to, start, offset, encoding)};
    }
    std::size_t units = 0;
    while (at < offset) {
        const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        // An offset inside a character stops before it, so byte 1 of a two-byte character that
        // opens the line yields character 0.
        if (at + length > offset) break;
        units += units_of(length, encoding);
        at += length;
    }
    return Position{line, units};
}

std::size_t offset_of_line_column(std::string_view text, const LineIndex& lines, std::size_t line,
                                  std::size_t column) {
    if (line == 0) return 0;
    if (line > lines.line_count()) return text.size();
    // Column 0 is taken as column 1, and UTF-32 units are whole characters, which is how kel
    // counts columns.
    return offset_of(text, lines, Position{line - 1, column == 0 ? 0 : column - 1}, PositionEncoding::utf32).offset;
}

} // namespace kel::lsp
