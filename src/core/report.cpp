#include "core/report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

#include <fmt/format.h>

#include "base/byte_scan.h"
#include "core/text.h"

namespace kel {
namespace {

const RuleInfo* find_rule(std::span<const RuleInfo> rules, std::string_view code) {
    for (const RuleInfo& rule : rules) {
        if (rule.code == code) return &rule;
    }
    return nullptr;
}

std::size_t decimal_digits(std::size_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The positions of a text's line feeds, in order, found 64 bytes at a
// time: each block's line feeds are one bit each of a mask.
class LineFeeds {
public:
    static constexpr std::size_t kNone = SIZE_MAX;

    explicit LineFeeds(std::string_view text) : data_(text.data()), size_(text.size()) { mask_ = feeds_at(0); }

    // The next line feed's position, or kNone past the last.
    std::size_t next() {
        while (mask_ == 0) {
            block_ += 64;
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
        while (block_ + 128 <= size_) {
            // The next block's line feeds, counted without their positions.
            const std::size_t in_block = byte_scan::count_byte(data_ + block_ + 64, 64, '\n');
            if (in_block >= count) break;
            count -= in_block;
            block_ += 64;
        }
        for (; count > 1; --count) {
            if (next() == kNone) return kNone;
        }
        return next();
    }

private:
    std::uint64_t feeds_at(std::size_t start) const {
        std::uint64_t mask = 0;
        if (start + 64 <= size_) return byte_scan::mask64_equal(data_ + start, '\n');
        const std::size_t end = std::min(start + 64, size_);
        for (std::size_t i = start; i < end; ++i) {
            if (data_[i] == '\n') mask |= std::uint64_t{1} << (i - start);
        }
        return mask;
    }

    const char* data_;
    std::size_t size_;
    std::size_t block_ = 0;
    std::uint64_t mask_ = 0;
};

template <std::size_t N>
void copy_word(char* dst, const char* src) {
    char word[N];
    std::memcpy(word, src, N);
    std::memcpy(dst, word, N);
}

// Copies `n` bytes. Most pieces of the report are short: they are copied
// inline, in words that may overlap, instead of by a call.
inline void copy_bytes(char* dst, const char* src, std::size_t n) {
    if (n > 16) {
        if (n > 128) {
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

// Collects the report in a buffer of fixed size and hands each full
// buffer to the sink, so that the text is copied once and the memory it
// passes through stays the same.
class ChunkWriter {
public:
    static constexpr std::size_t kCapacity = std::size_t{256} << 10;

    explicit ChunkWriter(const TextSink& sink) : sink_(sink), buffer_(new char[kCapacity]) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void put(std::string_view text) {
        if (text.size() > kCapacity - used_) {
            put_long(text);
            return;
        }
        copy_bytes(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    void put(char c) {
        if (used_ == kCapacity) flush();
        buffer_[used_++] = c;
    }

    void put_number(std::size_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }

    // Room for `size` more bytes (at most kCapacity) at the returned
    // position; `commit` then counts those written.
    char* room(std::size_t size) {
        if (size > kCapacity - used_) flush();
        return buffer_.get() + used_;
    }
    void commit(std::size_t size) { used_ += size; }

    void flush() {
        if (used_ != 0) sink_(std::string_view(buffer_.get(), used_));
        used_ = 0;
    }

private:
    void put_long(std::string_view text) {
        flush();
        if (text.size() >= kCapacity) {
            sink_(text);
            return;
        }
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    }

    const TextSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The caret line's padding up to `column` (at least 1): a tab under each
// tab of the line and a space under anything else, one per character. An
// ASCII prefix is turned into padding sixteen bytes at a time, and needs
// sixteen bytes of room past its own length; from the first other byte on
// each character is decoded.
template <class Out>
void write_padding(Out& out, std::string_view line, std::size_t column) {
    std::size_t pos = 0;
    // At most one character per byte of the line.
    const std::size_t ascii_limit = std::min(column - 1, line.size());
    while (pos < ascii_limit) {
        const std::size_t block = std::min(ascii_limit - pos, std::size_t{4096});
        char* const dst = out.room(block + 16);
        const char* const src = line.data() + pos;
        std::size_t done = 0;
        bool ascii = true;
        for (; done < block; done += 16) {
            unsigned wide;
            if (block - done >= 16) {
                wide = byte_scan::tabs_or_spaces16(dst + done, src + done);
            } else {
                // The last few bytes go through a copy, so that nothing past
                // the line is read; the padding written past them is not kept.
                char tail[16] = {};
                copy_bytes(tail, src + done, block - done);
                wide = byte_scan::tabs_or_spaces16(dst + done, tail);
            }
            if (wide != 0) {
                ascii = false;
                break;
            }
        }
        done = std::min(done, block);
        out.commit(done);
        pos += done;
        if (!ascii) break;
    }
    // `pos` characters written, each one byte.
    for (std::size_t count = pos + 1; count < column && pos < line.size(); ++count) {
        const char c = line[pos];
        std::size_t length = 1;
        if (static_cast<unsigned char>(c) >= 0x80) decode_utf8(line, pos, length);
        out.put(c == '\t' ? '\t' : ' ');
        pos += length;
    }
}

// One finding: its location (`location` is "  path:"), its detail, and
// the excerpt of its line (four spaces, the line, then a caret under
// `caret` of the excerpt) when it has one.
template <class Out>
void write_finding(Out& out, std::string_view location, std::size_t line, std::size_t column, std::size_t caret,
                   std::optional<std::string_view> detail, std::optional<std::string_view> excerpt) {
    out.put(location);
    out.put_number(line);
    out.put(':');
    out.put_number(column);
    if (detail) {
        out.put(": `");
        out.put(*detail);
        out.put('`');
    }
    out.put('\n');
    if (excerpt) {
        out.put("    ");
        out.put(*excerpt);
        out.put("\n    ");
        write_padding(out, *excerpt, caret);
        out.put("^\n");
    }
}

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

// The caret line's padding, as write_padding writes it, at `p`; returns
// the end. The ASCII prefix goes sixteen bytes at a time, reading up to
// fifteen bytes past the line's end (which must be readable) and writing
// up to sixteen past the padding (which must be room).
inline char* write_padding_at(char* p, const char* line, std::size_t size, std::size_t column) {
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

// One finding as write_finding writes it, at `p`, with room enough for
// the most it may take; returns the end. `detail` and `excerpt` are null
// when absent; a present excerpt is followed by readable bytes as
// write_padding_at needs.
inline char* write_finding_at(char* p, std::string_view location, std::size_t line, std::size_t column,
                              std::size_t caret, const char* detail, std::size_t detail_size, const char* excerpt,
                              std::size_t excerpt_size) {
    copy_bytes(p, location.data(), location.size());
    p = write_decimal(p + location.size(), line);
    *p++ = ':';
    p = write_decimal(p, column);
    if (detail != nullptr) {
        p = put_literal(p, ": `");
        copy_bytes(p, detail, detail_size);
        p += detail_size;
        *p++ = '`';
    }
    *p++ = '\n';
    if (excerpt != nullptr) {
        p = put_literal(p, "    ");
        copy_bytes(p, excerpt, excerpt_size);
        p = put_literal(p + excerpt_size, "\n    ");
        p = write_padding_at(p, excerpt, excerpt_size, caret);
        p = put_literal(p, "^\n");
    }
    return p;
}

// A line of at most this many characters is quoted whole; a longer one is
// quoted as a window of this many characters around the finding's column,
// with kCutMark where it was cut, so that the report grows with the input
// and not with the number of findings times the length of their line.
constexpr std::size_t kExcerptWidth = 200;
constexpr std::string_view kCutMark = "\u2026";
// The most a window takes: four bytes a character and both marks.
constexpr std::size_t kMaxWindowBytes = 4 * kExcerptWidth + 2 * kCutMark.size();

inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The window of a long line that a finding's excerpt shows, and the column
// of the caret in it. The lines are valid UTF-8. Where the character index
// of the last window's start lies in the same line, the next one is found
// from there, so that many findings on one long line, in column order, take
// time in proportion to the line and not to its length times their number.
class ExcerptWindow {
public:
    // Cuts `line` for a caret at `column` (1-based characters); false when
    // the line is short enough to be quoted whole.
    bool cut(std::string_view line, std::size_t column) {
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

    // The window's text, followed in its storage by sixteen readable bytes.
    std::string_view text() const { return std::string_view(buffer_.data(), size_); }
    std::size_t column() const { return column_; }

private:
    // The byte offset `count` characters past `from`, or the end, and how
    // many characters that was.
    static std::pair<std::size_t, std::size_t> forward(std::string_view line, std::size_t from, std::size_t count) {
        std::size_t moved = 0;
        while (from < line.size() && moved < count) {
            ++from;
            while (from < line.size() && is_continuation_byte(line[from])) ++from;
            ++moved;
        }
        return {from, moved};
    }

    void append(std::string_view text) {
        std::memcpy(buffer_.data() + size_, text.data(), text.size());
        size_ += text.size();
    }

    const char* line_ = nullptr;
    std::size_t line_size_ = 0;
    std::size_t chars_ = 0;
    std::size_t bytes_ = 0;
    std::array<char, kMaxWindowBytes + 32> buffer_{};
    std::size_t size_ = 0;
    std::size_t column_ = 0;
};

constexpr std::string_view kClosing =
    "\nFix the underlying issue where you can - a violation is a symptom, and suppressing it leaves the cause in "
    "place. When a\nviolation is genuinely intended, silence that one line with a trailing `# nokel: KEL0XX` "
    "comment.\n";

} // namespace

std::vector<std::string_view> distinct_codes(const Violations& violations) {
    std::vector<std::string_view> codes;
    std::string_view last;
    for (const Violation& violation : violations) {
        // Runs of one code are common; a new code is rare.
        if (!codes.empty() && violation.code == last) continue;
        last = violation.code;
        if (std::find(codes.begin(), codes.end(), violation.code) == codes.end()) codes.push_back(violation.code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

namespace {

void write_summary_rows(std::string& out, std::size_t total, std::span<const std::string_view> codes,
                        std::span<const std::size_t> counts, std::span<const RuleInfo> rules) {
    const std::size_t width = std::max<std::size_t>(5, decimal_digits(total));
    out += fmt::format("  {:<6}  {:>{}}  Rule\n", "Code", "Count", width);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const RuleInfo* rule = find_rule(rules, codes[i]);
        out += fmt::format("  {:<6}  {:>{}}  {}\n", codes[i], counts[i], width, rule != nullptr ? rule->summary : "");
    }
    out += fmt::format("  {:<6}  {:>{}}\n", "Total", total, width);
}

} // namespace

void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules) {
    std::vector<std::size_t> counts(codes.size(), 0);
    for (const Violation& violation : violations) {
        const auto it = std::lower_bound(codes.begin(), codes.end(), violation.code);
        if (it != codes.end() && *it == violation.code) ++counts[static_cast<std::size_t>(it - codes.begin())];
    }
    write_summary_rows(out, violations.size(), codes, counts, rules);
}

// Most texts fit the open block: that path is short enough to be copied
// into the callers, the rest is apart.
inline const char* ReportBuilder::TextStore::add(std::string_view text) {
    // Never null, which marks an absent line.
    if (text.empty()) return "";
    if (text.size() > left_) return add_past_block(text);
    char* const start = free_;
    copy_bytes(start, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return start;
}

const char* ReportBuilder::TextStore::add_past_block(std::string_view text) {
    if (text.size() > kBlock / 4) {
        // A long text takes a block of its own; the current one stays open.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size() + kSlack));
        std::memcpy(blocks_.back().get(), text.data(), text.size());
        return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    free_ = blocks_.back().get();
    left_ = kBlock - kSlack;
    return add(text);
}

// The violation's group by its code and message, added when new; it
// becomes the last group found.
ReportBuilder::Group& ReportBuilder::group_of(const Violation& violation) {
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&](const Group& g) { return shares_texts(g, violation); });
    if (it == groups_.end()) {
        it = std::find_if(groups_.begin(), groups_.end(),
                          [&](const Group& g) { return g.code == violation.code && g.message == violation.message; });
    }
    last_group_ = static_cast<std::size_t>(it - groups_.begin());
    if (it == groups_.end()) groups_.push_back(Group{violation.code, violation.message, {}, 0});
    return groups_[last_group_];
}

namespace {

// The end of the line that starts at `start` and whose successor starts at
// `next`: before its "\n", "\r\n" or lone "\r".
std::size_t line_end(std::string_view text, std::size_t start, std::size_t next) {
    std::size_t end = next - 1;
    if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
    return end;
}

// Where line `line` of `text` starts: line 1 past a leading byte-order mark,
// which positions do not count either.
std::size_t shown_start(std::string_view text, std::size_t line, std::size_t start) {
    return line == 1 && text.starts_with("\xEF\xBB\xBF") ? 3 : start;
}

} // namespace

// Finds the text of every needed line in one pass. Lines end after "\n",
// after "\r\n" and after a "\r" that no "\n" follows; a line is shown
// without its break, and an empty remainder after the last break is not a
// line.
void ReportBuilder::resolve_lines(File& file, std::string_view text) {
    if (std::memchr(text.data(), '\r', text.size()) != nullptr) {
        std::vector<std::uint32_t> starts{0};
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool lone_return = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
            if (text[i] == '\n' || lone_return) starts.push_back(static_cast<std::uint32_t>(i + 1));
        }
        resolve_indexed_lines(file, text, starts);
        return;
    }
    file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
    LineFeeds feeds(text);
    std::size_t line = 1;  // the line that starts at `start`
    std::size_t start = 0;
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const std::size_t wanted = file.needed[k];
        if (line < wanted) {
            // The line starts after the feed that ends the line above it.
            const std::size_t feed = feeds.skip(wanted - line);
            // Past the end: this line and every later one.
            if (feed == LineFeeds::kNone) return;
            start = feed + 1;
            line = wanted;
        }
        if (start >= text.size()) return;
        const std::size_t feed = feeds.next();
        const std::size_t end = feed == LineFeeds::kNone ? text.size() : feed;
        const std::size_t from = shown_start(text, wanted, start);
        const std::string_view shown = text.substr(from, end - std::min(end, from));
        file.refs[k] = LineRef{texts_.add(shown), static_cast<std::uint32_t>(shown.size())};
        // The next line starts after this line's feed; without one, there is none.
        if (feed == LineFeeds::kNone) return;
        start = feed + 1;
        line = wanted + 1;
    }
}

// The same lines as resolve_lines, each looked up in the language's index
// of the text's line starts.
void ReportBuilder::resolve_indexed_lines(File& file, std::string_view text,
                                          std::span<const std::uint32_t> line_starts) {
    file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
    const std::size_t count = line_starts.size();
    for (std::size_t k = 0; k < file.needed.size(); ++k) {
        const std::size_t wanted = file.needed[k];
        // Past the end: this line and every later one.
        if (wanted > count) return;
        const std::size_t start = line_starts[wanted - 1];
        if (start >= text.size()) return;
        std::size_t end = text.size();
        if (wanted < count && line_starts[wanted] > start && line_starts[wanted] <= text.size()) {
            end = line_end(text, start, line_starts[wanted]);
        }
        const std::size_t from = shown_start(text, wanted, start);
        const std::string_view shown = text.substr(from, end - std::min(end, from));
        file.refs[k] = LineRef{texts_.add(shown), static_cast<std::uint32_t>(shown.size())};
    }
}

void ReportBuilder::add_file(std::string_view path, std::optional<std::string_view> text, Violations findings,
                             std::span<const std::uint32_t> line_starts) {
    add_file_lists(path, text, std::span<const Violations>(&findings, 1), line_starts);
}

void ReportBuilder::add_file_lists(std::string_view path, std::optional<std::string_view> text,
                                   std::span<const Violations> finding_lists,
                                   std::span<const std::uint32_t> line_starts) {
    auto [it, inserted] = file_ids_.try_emplace(std::string(path), static_cast<std::uint32_t>(files_.size()));
    if (inserted) files_.push_back(File{"  " + lossy_utf8(path) + ":", {}, {}, false, false});
    const std::uint32_t id = it->second;
    if (!inserted && files_[id].lines_dropped) restore_dropped_lines();
    File& file = files_[id];
    if (!inserted) file.added_again = true;

    // The lines to keep: those of these findings and of the path's earlier
    // ones.
    const std::size_t known = file.needed.size();
    std::vector<std::size_t> old_needed;
    std::vector<LineRef> old_refs;
    if (!text && known != 0) {
        old_needed = file.needed;
        old_refs = file.refs;
    }
    std::size_t last_line = 0;
    std::size_t count = 0;
    for (const Violations& findings : finding_lists) count += findings.size();
    file.needed.reserve(known + count);
    for (const Violations& findings : finding_lists) {
        for (const Violation& violation : findings) {
            if (violation.column != 0 && violation.line != 0) {
                file.needed.push_back(violation.line);
                last_line = std::max(last_line, violation.line);
            }
        }
    }
    if (file.needed.size() != known || text) {
        if (known == 0 && last_line < kMaxSlottedLine) {
            // Sorted and distinct through one bit per line up to the last.
            line_bits_.assign(last_line / 64 + 1, 0);
            for (const std::size_t line : file.needed) line_bits_[line / 64] |= std::uint64_t{1} << (line % 64);
            file.needed.clear();
            for (std::size_t word = 0; word < line_bits_.size(); ++word) {
                for (std::uint64_t bits = line_bits_[word]; bits != 0; bits &= bits - 1) {
                    file.needed.push_back(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                }
            }
        } else {
            std::sort(file.needed.begin(), file.needed.end());
            file.needed.erase(std::unique(file.needed.begin(), file.needed.end()), file.needed.end());
        }
        if (text) {
            // An index that cannot be one of this text is not used.
            const bool indexed = !line_starts.empty() && line_starts.front() == 0 && line_starts.back() <= text->size();
            if (indexed) {
                resolve_indexed_lines(file, *text, line_starts);
            } else {
                resolve_lines(file, *text);
            }
        } else {
            // Without a new text the lines keep what the last text gave
            // them; lines no text has given stay without an excerpt.
            file.refs.assign(file.needed.size(), LineRef{nullptr, 0});
            for (std::size_t k = 0; k < file.needed.size(); ++k) {
                const auto old = std::lower_bound(old_needed.begin(), old_needed.end(), file.needed[k]);
                if (old != old_needed.end() && *old == file.needed[k]) {
                    file.refs[k] = old_refs[static_cast<std::size_t>(old - old_needed.begin())];
                }
            }
        }
    }

    // Each needed line's place in `needed`, by line number, so that a
    // finding finds its line without a search; a text of many lines (or a
    // finding far past the end) is searched instead.
    const bool by_slot = !file.added_again && !file.needed.empty() && file.needed.back() < kMaxSlottedLine;
    if (by_slot) {
        if (slots_.size() <= file.needed.back()) slots_.resize(file.needed.back() + 1);
        for (std::size_t k = 0; k < file.needed.size(); ++k) slots_[file.needed[k]] = static_cast<std::uint32_t>(k);
    }

    for (const Violations& findings : finding_lists) {
        for (const Violation& violation : findings) {
            Group& group = !groups_.empty() && shares_texts(groups_[last_group_], violation) ? groups_[last_group_]
                                                                                            : group_of(violation);
            ++group.count;
            // Filled in place, field by field.
            Finding& finding = group.findings.append();
            finding.file = id;
            finding.line = violation.line;
            finding.column = violation.column;
            std::size_t shown = 61 + file.location.size();
            if (violation.detail) {
                finding.detail = texts_.add(*violation.detail);
                finding.detail_size = static_cast<std::uint32_t>(violation.detail->size());
                shown += violation.detail->size();
            } else {
                finding.detail = nullptr;
                finding.detail_size = kNoDetail;
            }
            finding.excerpt = LineRef{nullptr, 0};
            if (!by_slot) {
                finding.excerpt = excerpt_of(finding);
            } else if (violation.column != 0 && violation.line != 0) {
                finding.excerpt = file.refs[slots_[violation.line]];
            }
            if (finding.excerpt.data != nullptr) {
                shown += 2 * std::min<std::size_t>(finding.excerpt.size, kMaxWindowBytes) + 11;
            }
            size_hint_ += shown;
        }
    }
    count_ += count;
    // Each finding holds its line now. The lines of a file are looked up
    // again only when its path comes again, which is rare: until then they
    // are let go, so that their storage serves the next file.
    if (by_slot && !keep_lines_) {
        std::vector<std::size_t>().swap(file.needed);
        std::vector<LineRef>().swap(file.refs);
        file.lines_dropped = true;
    }
}

// Tells every file whose lines were let go its lines again, from its
// findings: each finding of a line holds that line's text. From then on
// files keep their lines, so that this is done at most once.
void ReportBuilder::restore_dropped_lines() {
    struct Kept {
        std::uint32_t file;
        std::size_t line;
        LineRef ref;
    };
    std::vector<Kept> kept;
    for (const Group& group : groups_) {
        group.findings.for_each([&](const Finding& finding) {
            if (files_[finding.file].lines_dropped && finding.column != 0 && finding.line != 0) {
                kept.push_back(Kept{finding.file, finding.line, finding.excerpt});
            }
        });
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const Kept& line : kept) {
        File& file = files_[line.file];
        if (file.needed.empty() || file.needed.back() != line.line) {
            file.needed.push_back(line.line);
            file.refs.push_back(line.ref);
        }
    }
    for (File& file : files_) file.lines_dropped = false;
    keep_lines_ = true;
}

// The finding's line as the file's newest text gives it, looked up.
ReportBuilder::LineRef ReportBuilder::excerpt_of(const Finding& finding) const {
    if (finding.column == 0 || finding.line == 0) return LineRef{nullptr, 0};
    const File& file = files_[finding.file];
    const auto it = std::lower_bound(file.needed.begin(), file.needed.end(), finding.line);
    if (it == file.needed.end() || *it != finding.line) return LineRef{nullptr, 0};
    return file.refs[static_cast<std::size_t>(it - file.needed.begin())];
}

std::string ReportBuilder::build(std::span<const RuleInfo> rules) const {
    std::string out;
    out.reserve(size_hint_ + 4096 + kClosing.size());
    write(rules, [&out](std::string_view text) { out += text; });
    return out;
}

void ReportBuilder::write(std::span<const RuleInfo> rules, const TextSink& sink) const {
    // Groups by code then message, bytewise; the codes, each with its count.
    std::vector<std::uint32_t> sorted_groups(groups_.size());
    std::iota(sorted_groups.begin(), sorted_groups.end(), std::uint32_t{0});
    std::sort(sorted_groups.begin(), sorted_groups.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (groups_[a].code != groups_[b].code) return groups_[a].code < groups_[b].code;
        return groups_[a].message < groups_[b].message;
    });
    std::vector<std::string_view> codes;
    std::vector<std::size_t> code_counts;
    for (const std::uint32_t g : sorted_groups) {
        if (codes.empty() || codes.back() != groups_[g].code) {
            codes.push_back(groups_[g].code);
            code_counts.push_back(0);
        }
        code_counts.back() += groups_[g].count;
    }

    ChunkWriter out(sink);
    ExcerptWindow window;
    out.put("Run `kel docs ");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0) out.put(',');
        out.put(codes[i]);
    }
    out.put("` for full rule reasoning, or fetch each individually.\n\n");
    {
        std::string summary;
        write_summary_rows(summary, count_, codes, code_counts, rules);
        out.put(summary);
    }

    for (const std::uint32_t g : sorted_groups) {
        const Group& group = groups_[g];
        out.put('\n');
        out.put(group.code);
        out.put(" - ");
        out.put(group.message);
        out.put('\n');
        if (const RuleInfo* rule = find_rule(rules, group.code)) {
            out.put("  Fix: ");
            out.put(rule->fix_hint);
            out.put(".\n");
        }
        const auto write_one = [&](const Finding& finding) {
            const File& file = files_[finding.file];
            LineRef ref = file.added_again ? excerpt_of(finding) : finding.excerpt;
            std::size_t column = finding.column;
            if (ref.data != nullptr && ref.size > kExcerptWidth &&
                window.cut(std::string_view(ref.data, ref.size), finding.column)) {
                ref = LineRef{window.text().data(), static_cast<std::uint32_t>(window.text().size())};
                column = window.column();
            }
            const bool has_detail = finding.detail_size != kNoDetail;
            // The most the finding takes: two numbers of at most twenty
            // digits, the fixed marks, and the padding's one byte per byte of
            // the line with the sixteen it may write past its end.
            const std::size_t most = file.location.size() + (has_detail ? finding.detail_size : 0) +
                                     (ref.data != nullptr ? 2 * std::size_t{ref.size} : 0) + 80;
            if (most <= ChunkWriter::kCapacity) {
                char* const start = out.room(most);
                char* const end = write_finding_at(start, file.location, finding.line, finding.column, column,
                                                   has_detail ? finding.detail : nullptr, finding.detail_size,
                                                   ref.data, ref.size);
                out.commit(static_cast<std::size_t>(end - start));
            } else {
                std::optional<std::string_view> detail;
                if (has_detail) detail.emplace(finding.detail, finding.detail_size);
                std::optional<std::string_view> excerpt;
                if (ref.data != nullptr) excerpt.emplace(ref.data, ref.size);
                write_finding(out, file.location, finding.line, finding.column, column, detail, excerpt);
            }
        };
        // The texts a group's findings show lie far apart: each finding's
        // are asked for a few findings before it is written, so that they
        // arrive while the ones before it are written.
        constexpr std::size_t kAhead = 8;
        std::array<const Finding*, kAhead> ahead{};
        std::size_t next = 0;
        std::size_t waiting = 0;
        group.findings.for_each([&](const Finding& finding) {
            __builtin_prefetch(finding.excerpt.data);
            __builtin_prefetch(finding.detail);
            if (waiting < kAhead) {
                ahead[(next + waiting) % kAhead] = &finding;
                ++waiting;
                return;
            }
            // The oldest is written and its place taken by the newest.
            write_one(*ahead[next]);
            ahead[next] = &finding;
            next = (next + 1) % kAhead;
        });
        for (; waiting != 0; --waiting, next = (next + 1) % kAhead) write_one(*ahead[next]);
    }

    out.put(fmt::format("\nFound {} violations\n", count_));
    out.put(kClosing);
    out.flush();
}

std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules) {
    ReportBuilder builder;
    for (std::size_t begin = 0; begin < violations.size();) {
        std::size_t end = begin + 1;
        while (end < violations.size() && violations[end].path == violations[begin].path) ++end;
        const auto source = sources.find(std::string(violations[begin].path));
        std::optional<std::string_view> text;
        if (source != sources.end()) text = source->second;
        builder.add_file(violations[begin].path, text,
                         Violations(violations.begin() + static_cast<std::ptrdiff_t>(begin),
                                    violations.begin() + static_cast<std::ptrdiff_t>(end)));
        begin = end;
    }
    return builder.build(rules);
}

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, const DocsSink& sink) {
    if (!codes) {
        std::string out;
        for (const RuleInfo& rule : rules) {
            out += fmt::format("{}  {}\n        Why: {}\n\n", rule.code, rule.summary, rule.rationale);
        }
        out += "Run `kel docs KELF01,KELN01` to read the full page for specific rules.\n";
        sink(out, false);
        return 0;
    }
    int status = 0;
    std::string_view rest = *codes;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trim_unicode_whitespace(rest.substr(0, comma));
        if (!piece.empty()) {
            std::string code = lossy_utf8(piece);
            for (char& ch : code) {
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            }
            if (const RuleInfo* rule = find_rule(rules, code)) {
                std::string page(trim_unicode_whitespace_end(rule->doc));
                page += "\n\n";
                sink(page, false);
            } else {
                sink(fmt::format("error: no rule documented for `{}`\n", code), true);
                status = 1;
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return status;
}

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err) {
    return write_docs(codes, rules, [&](std::string_view text, bool is_error) { (is_error ? err : out) += text; });
}

} // namespace kel
