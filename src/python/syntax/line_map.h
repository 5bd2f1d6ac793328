// Line index over one source text: byte offset to 1-based line and
// character column, and line number to byte offset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::py {

// An allocator that leaves the new elements of a resize uninitialised, for
// vectors of plain numbers that are grown first and written after.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// Byte offsets where lines start, in increasing order.
using LineStarts = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

class LineMap {
public:
    // Lines start at offset 0, after every "\n", and after every "\r" not
    // followed by "\n".
    explicit LineMap(std::string_view text);

    // 1-based line containing `offset`; an offset at the end of the text
    // belongs to the last line.
    std::size_t line_of(std::uint32_t offset) const;

    // 1-based line and 1-based column (Unicode scalar values from the line
    // start, plus one). On line 1 of a text starting with a byte-order mark
    // the column is one less, never below 1.
    std::pair<std::size_t, std::size_t> position_of(std::uint32_t offset, std::string_view text) const;

    // Byte offset where 1-based `line` begins; for one past the last line,
    // the text length.
    std::uint32_t start_of_line(std::size_t line, std::string_view text) const {
        if (line == 0) return 0;
        if (line > starts_.size()) return static_cast<std::uint32_t>(text.size());
        return starts_[line - 1];
    }

    std::size_t line_count() const { return starts_.size(); }

    // Offset where each line starts, in order (the first is 0).
    std::span<const std::uint32_t> starts() const { return starts_; }

    // True when the text holds a "\r"; without one, the lines are those
    // split at each "\n".
    bool has_carriage_return() const { return has_carriage_return_; }

private:
    LineStarts starts_;
    bool has_carriage_return_ = false;
    // The last answer of position_of, before the byte-order-mark rule.
    mutable std::size_t cached_line_ = 0;
    mutable std::size_t cached_offset_ = 0;
    mutable std::size_t cached_column_ = 1;
};

// The number of characters of UTF-8 `text` as positions count them: the
// bytes that do not continue a UTF-8 sequence.
std::size_t count_characters(std::string_view text);

// How many of `starts` (increasing, the first at or before `offset`) are
// at or before `offset`. Whether a probe of the search goes left or right
// cannot be foreseen, so the halving step is a conditional move instead of
// a branch.
inline std::size_t count_starts_up_to(std::span<const std::uint32_t> starts, std::uint32_t offset) {
    const std::uint32_t* first = starts.data();
    std::size_t length = starts.size();
    while (length > 1) {
        const std::size_t half = length / 2;
        first += first[half] <= offset ? half : 0;
        length -= half;
    }
    return static_cast<std::size_t>(first - starts.data()) + 1;
}

// The 1-based line holding `offset` among the lines that start at
// `starts` (the first at 0), searched from 1-based line `from`, which starts
// at or before the offset. Lookups mostly go forward by a few lines, so the
// next stretch of the index, close to `from` in memory, is searched first.
inline std::size_t line_from(std::span<const std::uint32_t> starts, std::size_t from, std::uint32_t offset) {
    constexpr std::size_t kNear = 64;
    const std::span<const std::uint32_t> rest = starts.subspan(from - 1);
    if (rest.size() > kNear && rest[kNear] <= offset) {
        return from - 1 + kNear + count_starts_up_to(rest.subspan(kNear), offset);
    }
    return from - 1 + count_starts_up_to(rest.first(std::min(rest.size(), kNear)), offset);
}

// Appends to `starts` the offset after every "\n" of `text`, in order.
void append_line_feed_starts(std::string_view text, LineStarts& starts);

} // namespace kel::py
