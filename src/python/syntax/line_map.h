// Line index over one source text: byte offset to 1-based line and
// character column, and line number to byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::py {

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
    std::uint32_t start_of_line(std::size_t line, std::string_view text) const;

    std::size_t line_count() const { return starts_.size(); }

    // Offset where each line starts, in order (the first is 0).
    std::span<const std::uint32_t> starts() const { return starts_; }

    // True when the text holds a "\r"; without one, the lines are those
    // split at each "\n".
    bool has_carriage_return() const { return has_carriage_return_; }

private:
    std::vector<std::uint32_t> starts_;
    bool has_carriage_return_ = false;
    // The last answer of position_of, before the byte-order-mark rule.
    mutable std::size_t cached_line_ = 0;
    mutable std::size_t cached_offset_ = 0;
    mutable std::size_t cached_column_ = 1;
};

// Lets everything that reports positions in one text share one LineMap of
// it. While a SharedLineMap lives, `line_map_for` given exactly its text
// (the same bytes at the same address) returns the shared index, built on
// the first such call; the index is the same as a LineMap of that text, so
// sharing changes no result. Scopes nest: the innermost one is asked first.
// One thread's scopes are invisible to other threads.
class SharedLineMap {
public:
    explicit SharedLineMap(std::string_view text);
    ~SharedLineMap();
    SharedLineMap(const SharedLineMap&) = delete;
    SharedLineMap& operator=(const SharedLineMap&) = delete;

    const LineMap& get();

private:
    friend const LineMap* shared_line_map(std::string_view text);

    std::string_view text_;
    std::optional<LineMap> map_;
    SharedLineMap* outer_;
};

// The LineMap of `text`: the shared one when a SharedLineMap of this very
// text is alive, otherwise `own`, which is built on the first call and
// reused afterwards. The result lives as long as that scope or `own`.
const LineMap& line_map_for(std::string_view text, std::optional<LineMap>& own);

// The shared LineMap of `text` when a SharedLineMap of this very text is
// alive (built on first use), else nullptr.
const LineMap* shared_line_map(std::string_view text);

// The number of characters of UTF-8 `text` as positions count them: the
// bytes that do not continue a UTF-8 sequence.
std::size_t count_characters(std::string_view text);

// Appends to `starts` the offset after every "\n" of `text`, in order.
void append_line_feed_starts(std::string_view text, std::vector<std::uint32_t>& starts);

} // namespace kel::py
