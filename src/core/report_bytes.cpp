/*
 * Makes room in the report's output buffer and cuts a long line to a window around the caret,
 * counting characters so that no UTF-8 sequence is split.
 */
#include "core/report_bytes.h"

#include <utility>

namespace kel::report {
namespace {

inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset `count` characters past `from` in `line`, or its end, and
// how many characters that was.
std::pair<std::size_t, std::size_t> forward(std::string_view line, std::size_t from, std::size_t count) {
    std::size_t moved = 0;
    while (from < line.size() && moved < count) {
        ++from;
        while (from < line.size() && is_continuation_byte(line[from])) ++from;
        ++moved;
    }
    return {from, moved};
}

} // namespace

void ChunkWriter::make_room(std::size_t size) {
    // Flushing first leaves the buffer empty, so replacing it below loses no text.
    flush();
    if (size > capacity_) {
        buffer_.reset(new char[size]);
        capacity_ = size;
    }
}

bool ExcerptWindow::cut(std::string_view line, std::size_t column) {
    if (line.size() <= kExcerptWidth) return false;
    // More than 200 bytes may still be at most 200 characters; counting stops at 201.
    if (forward(line, 0, kExcerptWidth + 1).second <= kExcerptWidth) return false;
    const std::size_t wanted = column > kExcerptWidth / 2 + 1 ? column - 1 - kExcerptWidth / 2 : 0;
    // The scan only moves ahead, so another line or an earlier start begins again from zero.
    if (line.data() != line_ || line.size() != line_size_ || wanted < chars_) {
        line_ = line.data();
        line_size_ = line.size();
        chars_ = 0;
        bytes_ = 0;
    }
    const auto [at, moved] = forward(line, bytes_, wanted - chars_);
    bytes_ = at;
    chars_ += moved;
    std::size_t start = bytes_;
    std::size_t start_chars = chars_;
    auto [end, shown] = forward(line, start, kExcerptWidth);
    // Near the end the window takes the line's last characters.
    for (; shown < kExcerptWidth && start > 0; ++shown, --start_chars) {
        --start;
        while (start > 0 && is_continuation_byte(line[start])) --start;
    }
    const bool cut_left = start > 0;
    const bool cut_right = end < line.size();
    size_ = 0;
    if (cut_left) append(kCutMark);
    append(line.substr(start, end - start));
    if (cut_right) append(kCutMark);
    // With 300 characters and column 290, `wanted` is 189 and 111 are shown; stepping back 89
    // starts the window at 100, and the left mark puts the caret at 290 - 100 + 1 = 191.
    column_ = column - start_chars + (cut_left ? 1 : 0);
    return true;
}

} // namespace kel::report
