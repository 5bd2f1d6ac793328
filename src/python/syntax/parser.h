// Parsing a whole Python module.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/arena.h"
#include "python/syntax/ast.h"
#include "python/syntax/syntax_error.h"
#include "python/syntax/token.h"

namespace kel::py {

struct ParseResult {
    std::unique_ptr<Arena> arena;     // owns every node of `module`
    Module module;                    // empty body when the text has errors
    std::vector<Token> tokens;        // every token, comments and NL included
    std::vector<SyntaxError> errors;  // empty when the text parses

    bool ok() const { return errors.empty(); }
};

namespace detail {
struct ParserSpares;
}

// The storage one caller's parses reuse from text to text (the tree's first
// block, the parser's working stacks), each kept at the largest size a text
// has needed. Used by one parse at a time; must outlive every ParseResult
// made with it.
class ParseBuffers {
public:
    ParseBuffers();
    ~ParseBuffers();
    ParseBuffers(const ParseBuffers&) = delete;
    ParseBuffers& operator=(const ParseBuffers&) = delete;

    // Frees what is kept.
    void clear();
    // Takes the storage of a parse's token vector, which is left empty, for
    // the next parse's tokens; storage over kKeptTokenBytes is let go.
    void keep_tokens(std::vector<Token>& tokens);
    static constexpr std::size_t kKeptTokenBytes = std::size_t{4} << 20;
    // The bytes kept for the next parse.
    std::size_t retained_bytes() const;

private:
    friend ParseResult parse_module(std::string_view text, ParseBuffers& buffers);
    std::unique_ptr<detail::ParserSpares> spares_;
};

// Parses `text` (UTF-8; a leading byte-order mark is skipped) as a module.
// Accepts Python 3.10 to 3.14 syntax. Nesting beyond a fixed depth is a
// syntax error, never a stack overflow. `text` must outlive the result:
// identifiers and tokens point into it.
ParseResult parse_module(std::string_view text);

// The same, starting in the storage `buffers` kept and keeping the storage
// there for the next parse.
ParseResult parse_module(std::string_view text, ParseBuffers& buffers);

} // namespace kel::py
