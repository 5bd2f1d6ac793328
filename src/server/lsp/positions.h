// Positions in a document as the language server protocol counts them
// (0-based lines, characters in UTF-16 code units unless the client agreed
// on UTF-8 or UTF-32), as kel counts them (1-based lines, 1-based columns
// in characters) and as byte offsets. Every conversion between them is
// here.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kel::lsp {

enum class PositionEncoding { utf8, utf16, utf32 };

// "utf-8", "utf-16", "utf-32": the protocol's names.
std::string_view encoding_name(PositionEncoding encoding);
std::optional<PositionEncoding> parse_encoding(std::string_view name);

struct Position {
    std::size_t line = 0;
    std::size_t character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// Where each line of a text starts. A line ends at "\n", "\r\n" or "\r",
// as the protocol and Python both count them.
class LineIndex {
public:
    LineIndex() = default;
    explicit LineIndex(std::string_view text) { rebuild(text); }
    void rebuild(std::string_view text);
    // Follows an edit that replaced the `removed` bytes at `start` with
    // `inserted` bytes, giving `text`: only the lines the edit touched are
    // looked at again, so that an edit costs about the number of lines
    // after it (nothing when it keeps the lengths), not a new scan of the
    // whole text.
    void replace(std::string_view text, std::size_t start, std::size_t removed, std::size_t inserted);

    std::size_t line_count() const { return starts_.size(); }
    // The first byte of 0-based `line` (< line_count()).
    std::size_t line_start(std::size_t line) const { return starts_[line]; }
    // One past the last byte of the line's content, its line break excluded.
    std::size_t line_end(std::string_view text, std::size_t line) const;
    // The 0-based line that holds byte `offset`.
    std::size_t line_of(std::size_t offset) const;

    // The characters of the text before byte `offset` (a character
    // boundary), and how many of them take four bytes (two UTF-16 units):
    // found from the nearest mark below, so that measuring far into a long
    // line costs about the distance between marks, not the line.
    struct Count {
        std::size_t chars = 0;
        std::size_t wide = 0;
    };
    Count count_before(std::string_view text, std::size_t offset) const;
    // A place where a count is kept: at every character boundary about
    // kMarkSpacing bytes apart. Made for the text the first time a count
    // is asked for, and forgotten by `rebuild`.
    struct Mark {
        std::size_t byte = 0;
        Count count;
    };
    static constexpr std::size_t kMarkSpacing = 512;
    const std::vector<Mark>& marks(std::string_view text) const;

private:
    std::vector<std::size_t> starts_{0};
    mutable std::vector<Mark> marks_;
    mutable bool marked_ = false;
};

// The byte offset of a protocol position. A character past the end of its
// line stands for the line's end (as the protocol says), one inside a
// character for that character's end, and a line past the last for the end
// of the text; `clamped` says one of them happened.
struct Offset {
    std::size_t offset = 0;
    bool clamped = false;
};
Offset offset_of(std::string_view text, const LineIndex& lines, Position position, PositionEncoding encoding);

// The protocol position of byte `offset` (taken back to the start of the
// character that holds it).
Position position_of(std::string_view text, const LineIndex& lines, std::size_t offset, PositionEncoding encoding);

// The byte offset of kel's 1-based line and character column; past the
// line's end it is the line's end, past the last line the text's end.
std::size_t offset_of_line_column(std::string_view text, const LineIndex& lines, std::size_t line,
                                  std::size_t column);

} // namespace kel::lsp
