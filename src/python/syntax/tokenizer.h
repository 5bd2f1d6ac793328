// The Python tokenizer.
#pragma once

#include <string_view>
#include <vector>

#include "python/syntax/syntax_error.h"
#include "python/syntax/token.h"

namespace kel::py {

struct TokenizeResult {
    std::vector<Token> tokens;       // ends with EndMarker unless there is an error
    std::vector<SyntaxError> errors; // the tokenizer stops at its first error
};

// Tokenizes a whole module. A leading byte-order mark is skipped (no token
// covers it). Comments, NL tokens, INDENT/DEDENT and the f-string/t-string
// start/middle/end tokens are all in the list, in source order.
TokenizeResult tokenize(std::string_view text);

// The same into `out`, whose vectors are emptied first and whose token
// storage is used again.
void tokenize_into(std::string_view text, TokenizeResult& out);

} // namespace kel::py
