// Helpers for the parser tests: a parsed text that owns its source, a
// compact printer of tree shapes, the source text of every labelled range,
// and the range invariants every tree must satisfy.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/syntax/parser.h"

namespace kel::py::testing {

// A source text and its parse; the text stays put because the tree points
// into it.
struct Parsed {
    explicit Parsed(std::string source) : text(std::move(source)), result(parse_module(text)) {}
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    std::string error() const { return result.ok() ? std::string() : result.errors.front().text(); }
    const Stmt* first() const { return result.module.body.empty() ? nullptr : result.module.body[0]; }

    std::string text;
    ParseResult result;
};

// The shape of a statement or expression: kinds, operators, contexts and
// names, without positions. Names print bare (`a`), constants as their
// source text, a non-Load context as a suffix (`a:S`, `a:D`), other nodes as
// `Kind(children)`.
std::string shape(const Stmt* stmt, std::string_view source);
std::string shape(const Expr* expr, std::string_view source);
std::string shape(const Pattern* pattern, std::string_view source);

// Every labelled range of the tree in walk order, as (label, source text).
// Labels are node kinds ("FunctionDef", "Name") and named parts
// ("FunctionDef.name", "IfClause", "ExceptHandler.name", "Alias.asname",
// "Keyword.arg", "Arg", "Attribute.attr", "Global.name", "MatchCase",
// "MatchAs.name", "TypeVar.name", "Constant.piece", "ImportFrom.module").
std::vector<std::pair<std::string, std::string>> spans(const Parsed& parsed);

// The text of the `nth` (0-based) range labelled `label`, or "<none>".
std::string span_text(const Parsed& parsed, std::string_view label, std::size_t nth = 0);

// Checks that every child range lies inside its parent's, that the items
// of each list come in source order without overlapping, and that no range
// starts or ends strictly inside a token. Returns the first violation, or
// an empty string.
std::string check_invariants(const Parsed& parsed);

} // namespace kel::py::testing
