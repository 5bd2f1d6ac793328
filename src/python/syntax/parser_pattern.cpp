// Patterns of match statements.
#include <string>

#include "python/syntax/parser_impl.h"

namespace kel::py::detail {

namespace {

// Only the last character is examined, so `2j` and `2J` pass and `2` does not. The emptiness test
// must come first because back() on an empty view is undefined.
bool is_imaginary(std::string_view number) {
    return !number.empty() && (number.back() == 'j' || number.back() == 'J');
}

} // namespace

// Serves both the name after `as` and the name after `**` in a mapping, so neither can bind `_`.
Ident Parser::parse_capture_target() {
    if (!at(TokenKind::Name)) fail_here("invalid pattern target");
    if (text(tok()) == "_") fail_here("cannot use '_' as a target");
    Ident id = ident_here();
    // ident_here() has already moved past the name, so the current token shows whether the target
    // was really something longer, such as `a.b`, `f(` or `x =`.
    if (at(TokenKind::Dot) || at(TokenKind::LPar) || at(TokenKind::Equal)) fail_here("invalid pattern target");
    return id;
}

// An unparenthesized comma makes a sequence: `case a:` returns the pattern itself, while `case
// a,:` returns a MatchSequence of one. A star is valid only inside a sequence, hence the error
// when no comma follows it.
Pattern* Parser::parse_case_patterns() {
    Offset start = tok().start;
    Pattern* first = parse_maybe_star_pattern();
    if (!at(TokenKind::Comma)) {
        if (first->kind == PatternKind::MatchStar) fail("invalid syntax", first->range);
        return first;
    }
    // patterns_ is one stack shared by all nested pattern parses. The mark remembers its height,
    // and take() later removes just the entries above it, so an enclosing rule's pending patterns
    // stay in place.
    std::size_t mark = patterns_.mark();
    patterns_.push(first);
    while (accept(TokenKind::Comma)) {
        // A trailing comma may be followed directly by the colon or by the guard's `if`, and
        // neither starts a pattern.
        if (at(TokenKind::Colon) || at(TokenKind::KwIf)) break;
        patterns_.push(parse_maybe_star_pattern());
    }
    auto* seq = node<MatchSequence>(start, last_end_);
    seq->patterns = patterns_.take(arena_, mark);
    return seq;
}

Pattern* Parser::parse_maybe_star_pattern() {
    if (!at(TokenKind::Star)) return parse_pattern();
    Offset start = tok().start;
    advance();
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    auto* p = node<MatchStar>(start, tok().end);
    // `*_` matches without binding, which is recorded by leaving the name unset.
    if (text(tok()) != "_") p->name = Ident{name_text(tok()), tok_range()};
    advance();
    return p;
}

// `as` binds more loosely than `|`, so `1 | 2 as x` is a MatchAs around the whole MatchOr.
Pattern* Parser::parse_pattern() {
    Offset start = tok().start;
    Pattern* p = parse_or_pattern();
    if (!accept(TokenKind::KwAs)) return p;
    // The end is not known until the target has been read, so the range starts out empty and is
    // completed below.
    auto* as = node<MatchAs>(start, start);
    as->pattern = p;
    as->name = parse_capture_target();
    as->range.end = last_end_;
    return as;
}

// Alternatives are collected into one flat list: `1 | 2 | 3` is a single MatchOr with three
// entries, not a nested pair. A lone alternative is returned unwrapped.
Pattern* Parser::parse_or_pattern() {
    Offset start = tok().start;
    Pattern* first = parse_closed_pattern();
    if (!at(TokenKind::VBar)) return first;
    std::size_t mark = patterns_.mark();
    patterns_.push(first);
    while (accept(TokenKind::VBar)) patterns_.push(parse_closed_pattern());
    auto* p = node<MatchOr>(start, last_end_);
    p->patterns = patterns_.take(arena_, mark);
    return p;
}

// A signed number, or a complex literal `real +/- imaginary`, or a string.
Expr* Parser::parse_literal_pattern_expr(bool allow_complex) {
    if (at(TokenKind::String) || at(TokenKind::FStringStart) || at(TokenKind::TStringStart)) {
        // f-strings are rejected only when the pattern is compiled.
        return parse_strings();
    }
    Offset start = tok().start;
    // One minus at most is accepted; in `--1` the second one fails the number check.
    bool negative = accept(TokenKind::Minus);
    if (!at(TokenKind::Number)) fail_invalid_syntax();
    Expr* real = parse_number();
    if (negative) {
        auto* u = node<UnaryOp>(start, last_end_);
        u->op = UnaryOperator::USub;
        u->operand = real;
        set_height(u, real->height);
        real = u;
    }
    if (!allow_complex || (!at(TokenKind::Plus) && !at(TokenKind::Minus))) return real;
    // After a minus, `real` is the UnaryOp, so the constant must be fetched from its operand
    // before the cast below. This makes `-1j + 2j` fail just as `1j + 2j` does.
    const Expr* real_number = negative ? static_cast<UnaryOp*>(real)->operand : real;
    if (static_cast<const Constant*>(real_number)->value_kind == ConstantKind::Complex) {
        fail("real number required in complex literal", real->range);
    }
    Operator op = at(TokenKind::Plus) ? Operator::Add : Operator::Sub;
    advance();
    // The token's text is tested before it is consumed, so the error points at the second number.
    // `-1 + 2j` passes and becomes an Add of the negated 1 and `2j`; `1 + 2` fails.
    if (!at(TokenKind::Number) || !is_imaginary(text(tok()))) {
        fail_here("imaginary number required in complex literal");
    }
    Expr* imag = parse_number();
    auto* b = node<BinOp>(start, last_end_);
    b->left = real;
    b->op = op;
    b->right = imag;
    set_height(b, real->height > imag->height ? real->height : imag->height);
    return b;
}

// The caller must already be on a Name token, as it is not checked here. Attributes nest to the
// left: `a.b.c` is attribute `c` of `a.b`, and every level's range starts at `a`.
Expr* Parser::parse_pattern_name_or_attr() {
    auto* name = node<Name>(tok().start, tok().end);
    name->id = name_text(tok());
    advance();
    Expr* value = name;
    while (at(TokenKind::Dot)) {
        advance();
        if (!at(TokenKind::Name)) fail_invalid_syntax();
        auto* a = node<Attribute>(value->range.start, tok().end);
        a->value = value;
        a->attr = Ident{name_text(tok()), tok_range()};
        advance();
        set_height(a, value->height);
        value = a;
    }
    return value;
}

Pattern* Parser::parse_closed_pattern() {
    Offset start = tok().start;
    switch (kind()) {
    case TokenKind::Number:
    case TokenKind::Minus:
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: {
        Expr* value = parse_literal_pattern_expr(true);
        auto* p = node<MatchValue>(value->range.start, value->range.end);
        p->value = value;
        return p;
    }
    case TokenKind::KwNone:
    case TokenKind::KwTrue:
    case TokenKind::KwFalse: {
        auto* p = node<MatchSingleton>(start, tok().end);
        p->value = at(TokenKind::KwNone) ? ConstantKind::None : at(TokenKind::KwTrue) ? ConstantKind::True : ConstantKind::False;
        advance();
        return p;
    }
    case TokenKind::Name: {
        // The token after the name decides its meaning: `Color.RED` is a value to compare with,
        // `Point(` opens a class pattern, and a bare `x` is a capture.
        if (next_kind() == TokenKind::Dot || next_kind() == TokenKind::LPar) {
            Expr* value = parse_pattern_name_or_attr();
            if (at(TokenKind::LPar)) return parse_class_pattern(value);
            auto* p = node<MatchValue>(value->range.start, value->range.end);
            p->value = value;
            return p;
        }
        auto* p = node<MatchAs>(start, tok().end);
        // The wildcard is a MatchAs with neither a name nor an inner pattern.
        if (text(tok()) != "_") p->name = Ident{name_text(tok()), tok_range()};
        advance();
        if (at(TokenKind::Equal)) fail_invalid_syntax();
        return p;
    }
    case TokenKind::LPar: {
        advance();
        DepthGuard guard(*this, kWeightPattern);
        if (at(TokenKind::RPar)) {
            auto* seq = node<MatchSequence>(start, tok().end);
            advance();
            return seq;
        }
        Pattern* first = parse_maybe_star_pattern();
        // The comma, not the parentheses, makes a sequence: `(a)` yields `a` itself with its own
        // range, while `(a,)` yields a sequence of one.
        if (at(TokenKind::Comma)) {
            std::size_t mark = patterns_.mark();
            patterns_.push(first);
            while (accept(TokenKind::Comma)) {
                if (at(TokenKind::RPar)) break;
                patterns_.push(parse_maybe_star_pattern());
            }
            if (!at(TokenKind::RPar)) fail_invalid_syntax();
            auto* seq = node<MatchSequence>(start, tok().end);
            advance();
            seq->patterns = patterns_.take(arena_, mark);
            return seq;
        }
        if (!at(TokenKind::RPar)) fail_invalid_syntax();
        if (first->kind == PatternKind::MatchStar) fail("invalid syntax", first->range);
        advance();
        return first;
    }
    // Brackets always produce a sequence, so `[a]` and `[*a]` are valid without a comma.
    case TokenKind::LSqb: {
        advance();
        DepthGuard guard(*this, kWeightPattern);
        std::size_t mark = patterns_.mark();
        while (!at(TokenKind::RSqb)) {
            patterns_.push(parse_maybe_star_pattern());
            if (!accept(TokenKind::Comma)) break;
        }
        if (!at(TokenKind::RSqb)) fail_invalid_syntax();
        auto* seq = node<MatchSequence>(start, tok().end);
        advance();
        seq->patterns = patterns_.take(arena_, mark);
        return seq;
    }
    case TokenKind::LBrace: return parse_mapping_pattern();
    default: fail_invalid_syntax();
    }
}

Pattern* Parser::parse_mapping_pattern() {
    Offset start = tok().start;
    advance(); // {
    DepthGuard guard(*this, kWeightPattern);
    std::size_t key_mark = exprs_.mark();
    std::size_t pat_mark = patterns_.mark();
    Ident rest;
    while (!at(TokenKind::RBrace)) {
        // Nothing may follow `**rest` except an optional comma: `{**r,}` ends the loop at the
        // brace, while `{**r, 1: x}` fails here.
        if (rest.present()) fail_invalid_syntax();
        if (at(TokenKind::DoubleStar)) {
            advance();
            rest = parse_capture_target();
        } else {
            Expr* key;
            switch (kind()) {
            case TokenKind::KwNone:
            case TokenKind::KwTrue:
            case TokenKind::KwFalse: {
                auto* c = node<Constant>(tok().start, tok().end);
                c->value_kind = at(TokenKind::KwNone) ? ConstantKind::None : at(TokenKind::KwTrue) ? ConstantKind::True : ConstantKind::False;
                advance();
                key = c;
                break;
            }
            case TokenKind::Name:
                // A key must be a value, so a bare name, which would be a capture, is refused and
                // only dotted names pass.
                if (next_kind() != TokenKind::Dot) fail_invalid_syntax();
                key = parse_pattern_name_or_attr();
                break;
            default: key = parse_literal_pattern_expr(true); break;
            }
            expect(TokenKind::Colon, "invalid syntax");
            // Each key is pushed with exactly one pattern, so keys and patterns correspond by
            // index. `**rest` adds to neither list.
            exprs_.push(key);
            patterns_.push(parse_pattern());
        }
        if (!accept(TokenKind::Comma)) break;
    }
    if (!at(TokenKind::RBrace)) fail_invalid_syntax();
    auto* p = node<MatchMapping>(start, tok().end);
    advance();
    p->keys = exprs_.take(arena_, key_mark);
    p->patterns = patterns_.take(arena_, pat_mark);
    p->rest = rest;
    return p;
}

Pattern* Parser::parse_class_pattern(Expr* cls) {
    advance(); // (
    DepthGuard guard(*this, kWeightPattern);
    std::size_t pos_mark = patterns_.mark();
    std::size_t kw_mark = idents_.mark();
    // Keyword patterns follow the positional ones on the stack, so they are
    // taken first.
    std::size_t kwp_first = 0;
    bool seen_keyword = false;
    while (!at(TokenKind::RPar)) {
        if (at(TokenKind::Name) && next_kind() == TokenKind::Equal) {
            // Marks where keyword patterns begin. If the stack holds 5 entries on entry, `P(1, 2,
            // x=3)` sets this to 7; the first take() then removes one pattern and the second the
            // two positional ones.
            if (!seen_keyword) kwp_first = patterns_.size();
            seen_keyword = true;
            idents_.push(ident_here());
            advance(); // =
            patterns_.push(parse_pattern());
        } else {
            Pattern* p = parse_pattern();
            // Raised only after the pattern has been parsed, so that the error can cover its full
            // range.
            if (seen_keyword) fail("positional patterns follow keyword patterns", p->range);
            patterns_.push(p);
        }
        if (!accept(TokenKind::Comma)) break;
    }
    if (!at(TokenKind::RPar)) fail_invalid_syntax();
    auto* p = node<MatchClass>(cls->range.start, tok().end);
    advance();
    p->cls = cls;
    p->kwd_attrs = idents_.take(arena_, kw_mark);
    // Without keywords kwp_first is still 0, and taking from there would also remove positional
    // patterns and those of enclosing rules.
    if (seen_keyword) {
        p->kwd_patterns = patterns_.take(arena_, kwp_first);
    }
    p->patterns = patterns_.take(arena_, pos_mark);
    return p;
}

} // namespace kel::py::detail
