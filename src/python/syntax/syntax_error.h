// A syntax error found by the tokenizer or the parser.
#pragma once

#include <string>

#include "python/syntax/ast.h"

namespace kel::py {

struct SyntaxError {
    std::string message; // e.g. "Expected an expression"
    Range range;         // byte range in the source

    // "{message} at byte range {start}..{end}"
    std::string text() const;
};

} // namespace kel::py
