// The text edits behind the code actions, worked out on bytes: the
// smallest edit between two texts, and the comment that silences a code
// on one line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "python/syntax/tokenizer.h"
#include "server/lsp/positions.h"

namespace kel::lsp {

// The bytes [start, end) of a text become `replacement`.
struct ByteEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
};

// The one edit that turns `before` into `after`: what lies between their
// common start and their common end, cut at character boundaries. Nothing
// when they are equal.
std::optional<ByteEdit> minimal_edit(std::string_view before, std::string_view after);

// The edit that silences `code` on 1-based `line` of the Python source
// `text`: ",CODE" added to a `# nokel: ...` list already there, else
// "  # nokel: CODE" at the end of the line (after its comment, if it has
// one). Nothing when no comment can go there: the line ends inside a
// string, or with a backslash continuation, or the text does not tokenize.
std::optional<ByteEdit> silence_edit(std::string_view text, std::size_t line, std::string_view code);

// `silence_edit` for many lines of one text: the text is split into lines
// and tokens once, so that each edit costs about its line, not the text.
// The text must outlive the silencer and stay unchanged.
class LineSilencer {
public:
    explicit LineSilencer(std::string_view text);
    ~LineSilencer();
    std::optional<ByteEdit> edit(std::size_t line, std::string_view code) const;

private:
    std::string_view text_;
    LineIndex lines_;
    py::TokenizeResult tokens_;
};

} // namespace kel::lsp
