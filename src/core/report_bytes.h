// The byte writers of the lint report: the output buffer, the line feeds
// of a text, the window of a long line, and the writer of one finding with
// its excerpt and caret. ReportBuilder (report.h) decides what is written;
// this is how. Internal to the report.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/byte_scan.h"
#include "core/report.h"
#include "core/text.h"

namespace kel::report {

// A line of at most this many characters is quoted whole; a longer one is
// quoted as a window of this many characters around the finding's column,
// with kCutMark where it was cut, so that the report grows with the input
// and not with the number of findings times the length of their line.
inline constexpr std::size_t kExcerptWidth = 200;
inline constexpr std::string_view kCutMark = "\u2026";
// The most a window takes: four bytes a character and both marks.
inline constexpr std::size_t kMaxWindowBytes = 4 * kExcerptWidth + 2 * kCutMark.size();

// The caret line's padding is written sixteen bytes at a time: an excerpt
// must be followed by this many readable bytes, and its padding by this
// much room.
inline constexpr std::size_t kPaddingOverrun = 16;

template <std::size_t N>
void copy_word(char* dst, const char* src) {
    char word[N];
    std::memcpy(word, src, N);
    std::memcpy(dst, word, N);
}

// Copies `n` bytes. Most pieces of the report are short: they are copied
// inline, in words that may overlap, instead of by a call.
inline void copy_bytes(char* dst, const char* src, std::size_t n) {
    constexpr std::size_t kInlineLimit = 128;
    if (n > 16) {
        if (n > kInlineLimit) {
            std::memcpy(dst, src, n);
            return;
        }
        for (std::size_t i = 0; i + 16 < n; i += 16) copy_word<16>(dst + i, src + i);
        copy_word<16>(dst + n - 16, src + n - 16);
    } else if (n >= 8) {
        copy_word<8>(dst, src);
        copy_word<8>(dst + n - 8, src + n - 8);
    } else if (n >= 4) {
        copy_word<4>(dst, src);
        copy_word<4>(dst + n - 4, src + n - 4);
    } else if (n != 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

// The positions of a text's line feeds, in order, found a block of 64
// bytes at a time: each block's line feeds are one bit each of a mask.
class LineFeeds {
public:
    static constexpr std::size_t kNone = SIZE_MAX;
    static constexpr std::size_t kBlock = 64;

    explicit LineFeeds(std::string_view text) : data_(text.data()), size_(text.size()) { mask_ = feeds_at(0); }

    // The next line feed's position, or kNone past the last.
    std::size_t next() {
        while (mask_ == 0) {
            block_ += kBlock;
            if (block_ >= size_) return kNone;
            mask_ = feeds_at(block_);
        }
        const std::size_t at = block_ + static_cast<std::size_t>(std::countr_zero(mask_));
        mask_ &= mask_ - 1;
        return at;
    }

    // Passes `count` (at least 1) line feeds and returns the last one's
    // position, or kNone when fewer are left. Whole blocks that hold too
    // few are passed by their count alone, without their positions.
    std::size_t skip(std::size_t count) {
        for (; count > 1 && mask_ != 0; --count) mask_ &= mask_ - 1;
        if (count == 1 || mask_ != 0) return next();
        while (block_ + 2 * kBlock <= size_) {
            const std::size_t in_block = byte_scan::count_byte(data_ + block_ + kBlock, kBlock, '\n');
            if (in_block >= count) break;
            count -= in_block;
            block_ += kBlock;
        }
        for (; count > 1; --count) {
            if (next() == kNone) return kNone;
        }
        return next();
    }

private:
    std::uint64_t feeds_at(std::size_t start) const {
        if (start + kBlock <= size_) return byte_scan::mask64_equal(data_ + start, '\n');
        std::uint64_t mask = 0;
        for (std::size_t i = start; i < size_; ++i) {
            if (data_[i] == '\n') mask |= std::uint64_t{1} << (i - start);
        }
        return mask;
    }

    const char* data_;
    std::size_t size_;
    std::size_t block_ = 0;
    std::uint64_t mask_ = 0;
};

// Collects the report in a buffer and hands it to the sink each time it
// fills, so that the text is copied once and the memory it passes through
// stays the same. A piece that needs more room than the buffer holds gets
// a buffer of its size.
class ChunkWriter {
public:
    static constexpr std::size_t kCapacity = std::size_t{256} << 10;

    explicit ChunkWriter(const TextSink& sink) : sink_(sink), buffer_(new char[kCapacity]) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void put(std::string_view text) {
        copy_bytes(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }

    void put(char c) {
        *room(1) = c;
        ++used_;
    }

    // Room for `size` more bytes at the returned position; `commit` then
    // counts those written.
    char* room(std::size_t size) {
        if (size > capacity_ - used_) [[unlikely]] make_room(size);
        return buffer_.get() + used_;
    }
    void commit(std::size_t size) { used_ += size; }

    void flush() {
        if (used_ != 0) sink_(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

private:
    void make_room(std::size_t size);

    const TextSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = kCapacity;
    std::size_t used_ = 0;
};

// The window of a long line that a finding's excerpt shows, and the column
// of the caret in it. The lines are valid UTF-8. Where the character index
// of the last window's start lies in the same line, the next one is found
// from there, so that many findings on one long line, in column order, take
// time in proportion to the line and not to its length times their number.
class ExcerptWindow {
public:
    // Cuts `line` for a caret at `column` (1-based characters); false when
    // the line is short enough to be quoted whole.
    bool cut(std::string_view line, std::size_t column);

    // The window's text, followed in its storage by kPaddingOverrun readable bytes.
    std::string_view text() const { return std::string_view(buffer_.data(), size_); }
    std::size_t column() const { return column_; }

private:
    void append(std::string_view text) {
        std::memcpy(buffer_.data() + size_, text.data(), text.size());
        size_ += text.size();
    }

    const char* line_ = nullptr;
    std::size_t line_size_ = 0;
    std::size_t chars_ = 0;
    std::size_t bytes_ = 0;
    std::array<char, kMaxWindowBytes + kPaddingOverrun> buffer_{};
    std::size_t size_ = 0;
    std::size_t column_ = 0;
};

namespace detail {

// The most a finding takes besides its location, detail and excerpt: two
// numbers of at most twenty digits, ":", ": `", "`", the line breaks and
// indents of the excerpt, "^" and the padding's overrun.
inline constexpr std::size_t kFindingFixedBytes = 80;

// "00" to "99", two characters each.
inline constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes `value` in decimal at `p` and returns the end; numbers below
// 10,000 (nearly every line and column) without a division loop.
inline char* write_decimal(char* p, std::size_t value) {
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value < 100) {
        std::memcpy(p, &kDigitPairs[2 * value], 2);
        return p + 2;
    }
    if (value < 1000) {
        *p = static_cast<char>('0' + value / 100);
        std::memcpy(p + 1, &kDigitPairs[2 * (value % 100)], 2);
        return p + 3;
    }
    if (value < 10000) {
        std::memcpy(p, &kDigitPairs[2 * (value / 100)], 2);
        std::memcpy(p + 2, &kDigitPairs[2 * (value % 100)], 2);
        return p + 4;
    }
    return std::to_chars(p, p + 20, value).ptr;
}

template <std::size_t N>
inline char* put_literal(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The caret line's padding up to `column` (at least 1) under `line`, at
// `p`; returns the end. The ASCII prefix goes sixteen bytes at a time,
// reading up to kPaddingOverrun - 1 bytes past the line's end and writing
// up to kPaddingOverrun past the padding; from the first other byte on each
// character is decoded.
inline char* write_caret_padding(char* p, const char* line, std::size_t size, std::size_t column) {
    const std::size_t limit = std::min(column - 1, size);
    std::size_t pos = 0;
    while (pos < limit) {
        const unsigned wide_bytes = byte_scan::tabs_or_spaces16(p + pos, line + pos);
        const std::size_t valid = std::min<std::size_t>(limit - pos, 16);
        // Bytes of multi-byte characters among those that count.
        const unsigned wide = wide_bytes & ((1u << valid) - 1);
        if (wide != 0) {
            pos += static_cast<std::size_t>(std::countr_zero(wide));
            break;
        }
        pos += valid;
    }
    // `pos` characters written, each one byte; the rest decoded one by one.
    p += pos;
    for (std::size_t count = pos + 1; count < column && pos < size; ++count) {
        const char c = line[pos];
        std::size_t length = 1;
        if (static_cast<unsigned char>(c) >= 0x80) decode_utf8(std::string_view(line, size), pos, length);
        *p++ = c == '\t' ? '\t' : ' ';
        pos += length;
    }
    return p;
}

} // namespace detail

// What one finding shows. `detail` and `excerpt` are null when absent; a
// present excerpt is followed by kPaddingOverrun readable bytes.
struct FindingText {
    std::string_view location; // "  path:"
    std::size_t line;
    std::size_t column;
    std::size_t caret; // the caret's column in the excerpt
    const char* detail;
    std::size_t detail_size;
    const char* excerpt;
    std::size_t excerpt_size;
};

// Writes one finding: its location, line and column, its detail in
// backquotes, then the excerpt (four spaces, the line) and the caret line
// under it: a tab under each tab of the excerpt and a space under any other
// character up to the caret's column, then "^".
inline void write_finding(ChunkWriter& out, const FindingText& finding) {
    using detail::kFindingFixedBytes;
    using detail::put_literal;
    using detail::write_caret_padding;
    using detail::write_decimal;
    const std::size_t most = finding.location.size() + (finding.detail != nullptr ? finding.detail_size : 0) +
                             (finding.excerpt != nullptr ? 2 * finding.excerpt_size : 0) + kFindingFixedBytes;
    char* const start = out.room(most);
    char* p = start;
    copy_bytes(p, finding.location.data(), finding.location.size());
    p = write_decimal(p + finding.location.size(), finding.line);
    *p++ = ':';
    p = write_decimal(p, finding.column);
    if (finding.detail != nullptr) {
        p = put_literal(p, ": `");
        copy_bytes(p, finding.detail, finding.detail_size);
        p += finding.detail_size;
        *p++ = '`';
    }
    *p++ = '\n';
    if (finding.excerpt != nullptr) {
        p = put_literal(p, "    ");
        copy_bytes(p, finding.excerpt, finding.excerpt_size);
        p = put_literal(p + finding.excerpt_size, "\n    ");
        p = write_caret_padding(p, finding.excerpt, finding.excerpt_size, finding.caret);
        p = put_literal(p, "^\n");
    }
    out.commit(static_cast<std::size_t>(p - start));
}

} // namespace kel::report
