#include "core/report_bytes.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/text.h"

namespace kel::report {
namespace {

// The most a finding takes besides its location, detail and excerpt: two
// numbers of at most twenty digits, ":", ": `", "`", the line breaks and
// indents of the excerpt, "^" and the padding's overrun.
constexpr std::size_t kFindingFixedBytes = 80;

// "00" to "99", two characters each.
constexpr auto kDigitPairs = [] {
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
    flush();
    if (size > capacity_) {
        buffer_.reset(new char[size]);
        capacity_ = size;
    }
}

bool ExcerptWindow::cut(std::string_view line, std::size_t column) {
    if (line.size() <= kExcerptWidth) return false;
    if (forward(line, 0, kExcerptWidth + 1).second <= kExcerptWidth) return false;
    const std::size_t wanted = column > kExcerptWidth / 2 + 1 ? column - 1 - kExcerptWidth / 2 : 0;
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
    column_ = column - start_chars + (cut_left ? 1 : 0);
    return true;
}

void write_finding(ChunkWriter& out, const FindingText& finding) {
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
