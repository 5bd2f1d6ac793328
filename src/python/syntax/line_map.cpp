#include "python/syntax/line_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byte_scan.h"

namespace kel::py {

void append_line_feed_starts(std::string_view text, LineStarts& starts) {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // 64 bytes at a time: one bit per line feed and the number of them.
    // Lines are short, so a block holds a few: four starts are written
    // whatever the count (the ones past it are overwritten by the next
    // block or cut off at the end), and only a block with more loops. The
    // vector is kept a block's worth longer than the starts found; growing
    // it writes nothing.
    constexpr std::size_t kBlock = 64;
    constexpr std::size_t kRoom = kBlock + 4;
    std::size_t used = starts.size();
    std::size_t room = used; // the vector's size: writable up to here
    for (; i + kBlock <= n; i += kBlock) {
        if (room - used < kRoom) [[unlikely]] {
            starts.resize(used + kRoom + (n - i) / 32);
            room = starts.size();
        }
        auto [bits, count] = byte_scan::mask64_equal_counted(data + i, '\n');
        std::uint32_t* out = starts.data() + used;
        const auto after = static_cast<std::uint32_t>(i + 1);
        // The top bit keeps the count of trailing zeros defined once the
        // bits run out; what it gives then is one of the overwritten starts.
        constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
        for (int k = 0; k < 4; ++k) {
            out[k] = after + static_cast<std::uint32_t>(std::countr_zero(bits | kTop));
            bits &= bits - 1;
        }
        if (count > 4) [[unlikely]] {
            for (std::size_t k = 4; bits != 0; ++k) {
                out[k] = after + static_cast<std::uint32_t>(std::countr_zero(bits));
                bits &= bits - 1;
            }
        }
        used += count;
    }
    starts.resize(used);
    for (; i < n; ++i) {
        if (data[i] == '\n') starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
}

std::size_t count_characters(std::string_view text) {
    return text.size() - byte_scan::count_continuation_bytes(text.data(), text.size());
}

LineMap::LineMap(std::string_view text) {
    starts_.reserve(text.size() / 32 + 72);
    starts_.push_back(0);
    const char* data = text.data();
    const std::size_t n = text.size();
    if (n == 0) return;
    has_carriage_return_ = std::memchr(data, '\r', n) != nullptr;
    if (!has_carriage_return_) {
        // Common case: only "\n" ends lines.
        append_line_feed_starts(text, starts_);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n') {
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if (c == '\r' && (i + 1 >= n || data[i + 1] != '\n')) {
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
}

std::size_t LineMap::line_of(std::uint32_t offset) const {
    // The first start is 0, at or before every offset.
    return count_starts_up_to(starts_, offset);
}

std::pair<std::size_t, std::size_t> LineMap::position_of(std::uint32_t offset, std::string_view text) const {
    // Positions are mostly asked in increasing order: the line is looked
    // for from the previous answer's on, a few lines one by one, then the
    // lines after them; an earlier offset searches the whole index.
    std::size_t line;
    const std::size_t count = starts_.size();
    if (cached_line_ != 0 && offset >= starts_[cached_line_ - 1]) {
        line = cached_line_;
        const std::size_t near = std::min(count, line + 4);
        while (line < near && starts_[line] <= offset) ++line;
        if (line == near && line < count && starts_[line] <= offset) {
            line = line_from(starts_, line + 1, offset);
        }
    } else {
        line = line_of(offset);
    }
    std::size_t start = starts_[line - 1];
    const std::size_t end = std::min<std::size_t>(offset, text.size());
    std::size_t column = 1;
    // Counting on from the previous answer on the same line keeps many
    // findings on one long line linear instead of quadratic.
    if (cached_line_ == line && cached_offset_ <= end && cached_offset_ >= start) {
        column = cached_column_;
        start = cached_offset_;
    }
    // One column per byte that is not a UTF-8 continuation byte.
    if (end > start) column += count_characters(text.substr(start, end - start));
    cached_line_ = line;
    cached_offset_ = end;
    cached_column_ = column;
    if (line == 1 && column > 1 && text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") --column;
    return {line, column};
}

} // namespace kel::py
