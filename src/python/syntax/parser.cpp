#include "python/syntax/parser.h"

#include "python/syntax/tokenizer.h"

namespace kel::py {

// Not yet implemented: tokenizes and returns an empty module.
ParseResult parse_module(std::string_view text) {
    ParseResult result;
    result.arena = std::make_unique<Arena>();
    TokenizeResult lexed = tokenize(text);
    result.tokens = std::move(lexed.tokens);
    result.errors = std::move(lexed.errors);
    return result;
}

} // namespace kel::py
