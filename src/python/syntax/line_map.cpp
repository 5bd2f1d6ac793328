#include "python/syntax/line_map.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kel::py {

namespace {

thread_local SharedLineMap* innermost_shared = nullptr;

} // namespace

void append_line_feed_starts(std::string_view text, std::vector<std::uint32_t>& starts) {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // 64 bytes at a time: one bit per line feed, then one start per bit.
    const __m128i line_feed = _mm_set1_epi8('\n');
    for (; i + 64 <= n; i += 64) {
        std::uint64_t bits = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * part));
            const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feed)));
            bits |= static_cast<std::uint64_t>(mask) << (16 * part);
        }
        while (bits != 0) {
            starts.push_back(static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctzll(bits)) + 1));
            bits &= bits - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == '\n') starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
}

std::size_t count_characters(std::string_view text) {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t continuation = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i top_bits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation_byte = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // One per continuation byte, summed.
        const __m128i ones =
            _mm_sub_epi8(zero, _mm_cmpeq_epi8(_mm_and_si128(bytes, top_bits), continuation_byte));
        const __m128i sums = _mm_sad_epu8(ones, zero);
        continuation += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) {
        if ((static_cast<unsigned char>(data[i]) & 0xC0) == 0x80) ++continuation;
    }
    return n - continuation;
}

LineMap::LineMap(std::string_view text) {
    starts_.reserve(text.size() / 32 + 1);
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
    // The last start that is <= offset.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(it - starts_.begin());
}

std::pair<std::size_t, std::size_t> LineMap::position_of(std::uint32_t offset, std::string_view text) const {
    // Positions are mostly asked in increasing order: the line is looked
    // for from the previous answer's on, a few lines one by one, before
    // the whole index is searched.
    std::size_t line;
    const std::size_t count = starts_.size();
    if (cached_line_ != 0 && offset >= starts_[cached_line_ - 1]) {
        line = cached_line_;
        const std::size_t near = std::min(count, line + 4);
        while (line < near && starts_[line] <= offset) ++line;
        if (line == near && line < count && starts_[line] <= offset) {
            line = static_cast<std::size_t>(std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(line),
                                                             starts_.end(), offset) -
                                            starts_.begin());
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

std::uint32_t LineMap::start_of_line(std::size_t line, std::string_view text) const {
    if (line == 0) return 0;
    if (line > starts_.size()) return static_cast<std::uint32_t>(text.size());
    return starts_[line - 1];
}

SharedLineMap::SharedLineMap(std::string_view text) : text_(text), outer_(innermost_shared) {
    innermost_shared = this;
}

SharedLineMap::~SharedLineMap() { innermost_shared = outer_; }

const LineMap& SharedLineMap::get() {
    if (!map_) map_.emplace(text_);
    return *map_;
}

const LineMap* shared_line_map(std::string_view text) {
    for (SharedLineMap* shared = innermost_shared; shared != nullptr; shared = shared->outer_) {
        if (shared->text_.data() == text.data() && shared->text_.size() == text.size()) return &shared->get();
    }
    return nullptr;
}

const LineMap& line_map_for(std::string_view text, std::optional<LineMap>& own) {
    if (const LineMap* shared = shared_line_map(text)) return *shared;
    if (!own) own.emplace(text);
    return *own;
}

} // namespace kel::py
