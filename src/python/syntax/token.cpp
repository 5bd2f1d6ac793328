/*
 * Gives token kinds and syntax errors their printable text; the switch expands the same list as
 * the TokenKind enum, so a new kind needs no edit here.
 */
#include "python/syntax/token.h"

#include <string>

#include "python/syntax/syntax_error.h"

namespace kel::py {

std::string_view token_kind_name(TokenKind kind) {
    switch (kind) {
#define TOKEN(name, spelling) \
    case TokenKind::name:     \
        return spelling;
#include "python/syntax/token_kinds.def"
#undef TOKEN
    }
    return "?";
}

std::string SyntaxError::text() const {
    return message + " at byte range " + std::to_string(range.start) + ".." + std::to_string(range.end);
}

} // namespace kel::py
