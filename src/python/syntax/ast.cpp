/*
 * Turns syntax-tree kind tags into text by expanding the same list that declares the enumerators
 * in ast.h, so names and enums cannot drift apart; the views point at string literals and never
 * expire.
 */
#include "python/syntax/ast.h"

namespace kel::py {

std::string_view kind_name(StmtKind kind) {
    switch (kind) {
#define STMT(k)         \
    case StmtKind::k: \
        return #k;
#include "python/syntax/ast_kinds.def"
#undef STMT
    }
    // Reached only when the tag matches no enumerator.
    return "?";
}

std::string_view kind_name(ExprKind kind) {
    switch (kind) {
// The enumerator is spelled, not the struct: a ListExpr node yields "List".
#define EXPR(k)         \
    case ExprKind::k: \
        return #k;
#include "python/syntax/ast_kinds.def"
#undef EXPR
    }
    return "?";
}

std::string_view kind_name(PatternKind kind) {
    switch (kind) {
#define PATTERN(k)         \
    case PatternKind::k: \
        return #k;
#include "python/syntax/ast_kinds.def"
#undef PATTERN
    }
    return "?";
}

std::string_view kind_name(TypeParamKind kind) {
    switch (kind) {
#define TYPE_PARAM(k)         \
    case TypeParamKind::k: \
        return #k;
#include "python/syntax/ast_kinds.def"
#undef TYPE_PARAM
    }
    return "?";
}

} // namespace kel::py
