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

// Parses `text` (UTF-8; a leading byte-order mark is skipped) as a module.
// Accepts Python 3.10 to 3.14 syntax. Nesting beyond a fixed depth is a
// syntax error, never a stack overflow. `text` must outlive the result:
// identifiers and tokens point into it.
ParseResult parse_module(std::string_view text);

} // namespace kel::py
