#include "python/syntax/line_map.h"

#include <algorithm>
#include <cstring>

namespace kel::py {

LineMap::LineMap(std::string_view text) {
    starts_.reserve(text.size() / 32 + 1);
    starts_.push_back(0);
    const char* data = text.data();
    const std::size_t n = text.size();
    if (n == 0) return;
    if (std::memchr(data, '\r', n) == nullptr) {
        // Common case: only "\n" ends lines, so jump from one to the next.
        const char* p = data;
        const char* end = data + n;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
            ++p;
            starts_.push_back(static_cast<std::uint32_t>(p - data));
        }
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
    // The last start that is <= offset.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(it - starts_.begin());
}

std::pair<std::size_t, std::size_t> LineMap::position_of(std::uint32_t offset, std::string_view text) const {
    const std::size_t line = line_of(offset);
    std::size_t start = starts_[line - 1];
    std::size_t end = std::min<std::size_t>(offset, text.size());
    std::size_t column = 1;
    for (std::size_t i = start; i < end; ++i) {
        // Count every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    if (line == 1 && text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" && column > 1) --column;
    return {line, column};
}

std::uint32_t LineMap::start_of_line(std::size_t line, std::string_view text) const {
    if (line == 0) return 0;
    if (line > starts_.size()) return static_cast<std::uint32_t>(text.size());
    return starts_[line - 1];
}

} // namespace kel::py
