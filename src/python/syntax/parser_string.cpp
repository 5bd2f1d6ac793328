// String literals, implicit concatenation, f-strings and t-strings.
#include <algorithm>
#include <string>

#include "python/syntax/parser_impl.h"

namespace kel::py::detail {

namespace {

// Letters such as f or t count towards length but set no flag, so `Rb'x'` gives raw, bytes and
// length 2, while `f'x'` gives only length 1.
struct Prefix {
    bool raw = false;
    bool bytes = false;
    bool unicode = false;
    std::size_t length = 0; // letters before the quote
};

// Scans up to the first quote of either kind, so it works on a whole string token and equally on
// the opening token of an f-string or t-string. Without a quote, length ends up as the size of the
// text.
Prefix prefix_of(std::string_view literal) {
    Prefix p;
    while (p.length < literal.size()) {
        char c = literal[p.length];
        if (c == '\'' || c == '"') break;
        if (c == 'r' || c == 'R') p.raw = true;
        if (c == 'b' || c == 'B') p.bytes = true;
        if (c == 'u' || c == 'U') p.unicode = true;
        ++p.length;
    }
    return p;
}

// True when literal text decodes to nothing: it is empty, or (outside raw
// strings) made only of backslash-newline continuations.
bool decodes_to_empty(std::string_view content, bool raw) {
    if (content.empty()) return true;
    if (raw) return false;
    std::size_t i = 0;
    while (i < content.size()) {
        // Ordinary text, or a backslash with nothing after it, counts as content.
        if (content[i] != '\\' || i + 1 >= content.size()) return false;
        char next = content[i + 1];
        if (next == '\n') {
            i += 2;
        } else if (next == '\r') {
            i += 2;
            // A backslash before CR LF is one continuation, so the LF is skipped with it;
            // otherwise the next round would take it for text.
            if (i < content.size() && content[i] == '\n') ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The text between the quotes of a plain string token.
std::string_view string_content(std::string_view literal, std::size_t prefix_length) {
    std::string_view rest = literal.substr(prefix_length);
    // Three equal quotes mean a triple-quoted literal only when there is room for both delimiters.
    // The size test also keeps the indexing in bounds: `''` has size 2, so it takes quote = 1 and
    // yields empty content, while `"""a"""` has size 7 and yields `a`.
    std::size_t quote = rest.size() >= 6 && rest[0] == rest[1] && rest[1] == rest[2] ? 3 : 1;
    // Guards the unsigned subtraction below, which would wrap for text shorter than its two
    // delimiters.
    if (rest.size() < 2 * quote) return {};
    return rest.substr(quote, rest.size() - 2 * quote);
}

} // namespace

// Literal parts of an f-string are pushed as Constant nodes of kind Str.
// An empty plain string between them is pushed with kind None: it still
// widens the run of literals it joins, but a run made only of such pieces
// is dropped (as CPython does).
void Parser::push_literal(Offset start, Offset end, bool empty) {
    auto* c = node<Constant>(start, end);
    c->value_kind = empty ? ConstantKind::None : ConstantKind::Str;
    exprs_.push(c);
}

// Joins each run of adjacent literal parts pushed since `mark` into one
// Constant spanning the run, and drops runs with no text.
void Parser::merge_literals(std::size_t mark) {
    // Compacts the stack in place: out never passes i, so no unread entry is overwritten. For
    // example, Str, None, field, None becomes Str, field, None after the first pass and Str, field
    // after the second.
    std::size_t out = mark;
    for (std::size_t i = mark; i < exprs_.size(); ++i) {
        Expr* e = exprs_[i];
        // The test out > mark stops a run from joining a Constant that an enclosing expression
        // pushed below mark.
        if (e->kind == ExprKind::Constant && out > mark && exprs_[out - 1]->kind == ExprKind::Constant) {
            auto* run = static_cast<Constant*>(exprs_[out - 1]);
            run->range.end = e->range.end;
            // The kind only goes from None to Str, so one piece with text is enough to keep the
            // whole run.
            if (static_cast<Constant*>(e)->value_kind == ConstantKind::Str) run->value_kind = ConstantKind::Str;
            continue;
        }
        exprs_[out++] = e;
    }
    // Dropping needs its own pass, because an empty piece may open a run that later gains text,
    // and its start must then stay the start of the run.
    std::size_t kept = mark;
    for (std::size_t i = mark; i < out; ++i) {
        Expr* e = exprs_[i];
        if (e->kind == ExprKind::Constant && static_cast<Constant*>(e)->value_kind == ConstantKind::None) continue;
        exprs_[kept++] = e;
    }
    exprs_.reset(kept);
}

Expr* Parser::parse_strings() {
    if (at(TokenKind::String)) {
        // Looks one token ahead without consuming anything, so either path starts at the first
        // literal.
        const Token* next = after_token(cur_);
        TokenKind after = next->kind;
        if (after != TokenKind::String && after != TokenKind::FStringStart && after != TokenKind::TStringStart)
            [[likely]]
            return parse_lone_string(next);
    }
    return parse_joined_strings();
}

// A literal by itself: one Constant whose one piece is its own range,
// allocated together. Kept free of calls on its common path.
Expr* Parser::parse_lone_string(const Token* next) {
    struct ConstantAndPiece {
        Constant constant;
        Range piece;
    };
    void* memory = arena_.try_allocate(sizeof(ConstantAndPiece));
    // Nothing has been consumed yet, so the general path can start afresh and build the same kind
    // of node for a single literal.
    if (memory == nullptr) [[unlikely]]
        return parse_joined_strings();
    auto* both = new (memory) ConstantAndPiece{};
    const Token& t = tok();
    Prefix p = prefix_of(text(t));
    Constant* c = &both->constant;
    // The node is built without node<Constant>(), so its kind and range are filled in by hand.
    c->kind = Constant::kKind;
    c->range = {t.start, t.end};
    c->value_kind = p.bytes ? ConstantKind::Bytes : ConstantKind::Str;
    c->has_u_prefix = p.unicode;
    both->piece = {t.start, t.end};
    // The list points into the same allocation as the node, so the piece lives exactly as long as
    // the Constant.
    c->pieces = List<Range>{&both->piece, 1};
    // These two assignments stand in for advance(). last_end_ must be kept up to date because
    // enclosing nodes take their end offset from it.
    last_end_ = t.end;
    cur_ = next;
    return c;
}

// Adjacent literals, f-strings and t-strings joined into one expression.
Expr* Parser::parse_joined_strings() {
    Offset start = tok().start;
    if (at(TokenKind::String)) {
        // Scans ahead with a separate pointer; cur_ must stay put, because the mixed case below
        // starts again from the first literal.
        const Token* after = cur_;
        // Plain literals only: one Constant with its pieces.
        while (after->kind == TokenKind::String) after = next_token(after);
        if (after->kind != TokenKind::FStringStart && after->kind != TokenKind::TStringStart) {
            Prefix first = prefix_of(text(tok()));
            std::size_t mark = ranges_.mark();
            while (cur_ != after) {
                // Each literal is compared with the first, so `b'a' 'b'` fails at the second one.
                if (prefix_of(text(tok())).bytes != first.bytes) {
                    fail_here("cannot mix bytes and nonbytes literals");
                }
                ranges_.push(tok_range());
                advance();
            }
            auto* c = node<Constant>(start, last_end_);
            c->value_kind = first.bytes ? ConstantKind::Bytes : ConstantKind::Str;
            // Only the first literal decides this flag: it is set for `u'a' 'b'` but not for `'a'
            // u'b'`.
            c->has_u_prefix = first.unicode;
            c->pieces = ranges_.take(arena_, mark);
            return c;
        }
    }
    // A concatenation with at least one f-string or t-string.
    bool is_template = false;
    bool has_other = false;
    std::size_t mark = exprs_.mark();
    for (;;) {
        if (at(TokenKind::String)) {
            Prefix p = prefix_of(text(tok()));
            // An f-string or t-string is certain to be part of this concatenation, so a bytes
            // literal is an error wherever it stands.
            if (p.bytes) fail_here("cannot mix bytes and nonbytes literals");
            has_other = true;
            push_literal(tok().start, tok().end, decodes_to_empty(string_content(text(tok()), p.length), p.raw));
            advance();
        } else if (at(TokenKind::FStringStart)) {
            has_other = true;
            parse_fstring_parts(false);
        } else if (at(TokenKind::TStringStart)) {
            is_template = true;
            parse_fstring_parts(true);
        } else {
            break;
        }
        // Checked after every piece, so the error range runs from the first literal to the end of
        // the piece that caused the mix.
        if (is_template && has_other) {
            fail("cannot mix t-string literals with string or bytes literals", Range{start, last_end_});
        }
    }
    // Merging waits until all pieces are in, so text joins across literal borders: `'a' f'b{x}'`
    // gives one Constant for `a` and `b`, then the field.
    merge_literals(mark);
    Offset end = last_end_;
    if (is_template) {
        auto* t = node<TemplateStr>(start, end);
        t->values = exprs_.take(arena_, mark);
        set_height(t, max_height(t->values));
        return t;
    }
    auto* j = node<JoinedStr>(start, end);
    j->values = exprs_.take(arena_, mark);
    set_height(j, max_height(j->values));
    return j;
}

// Leaves its parts on exprs_ for the caller, which set the mark and does the merging and taking.
void Parser::parse_fstring_parts(bool is_template) {
    // Must be read before advance(), since only the opening token carries the prefix.
    bool raw = prefix_of(text(tok())).raw;
    TokenKind middle = is_template ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    TokenKind end = is_template ? TokenKind::TStringEnd : TokenKind::FStringEnd;
    advance(); // start
    for (;;) {
        if (at(middle)) {
            Offset s = tok().start;
            while (at(middle)) advance();
            // The text runs up to the start of the following token, not the end of the last middle
            // token.
            Offset e = tok().start;
            // Within one f-string, parts that decode to nothing vanish.
            if (!decodes_to_empty(source_.substr(s, e - s), raw)) push_literal(s, e, false);
        } else if (at(TokenKind::LBrace)) {
            // With `{x=}` the call itself pushes the `x=` literal before returning, so that
            // literal lands ahead of the field.
            exprs_.push(parse_replacement_field(is_template));
        } else if (at(end)) {
            advance();
            return;
        } else {
            if (at(TokenKind::RBrace)) fail_here("f-string: single '}' is not allowed");
            fail_here(is_template ? "t-string: expecting '}'" : "f-string: expecting '}'");
        }
    }
}

Expr* Parser::parse_replacement_field(bool is_template) {
    BracketGuard guard(*this, kWeightField);
    // Copied because its offsets are still needed after the parser has moved on.
    Token open = tok();
    advance(); // {
    std::string_view what = is_template ? "t-string" : "f-string";
    if (at(TokenKind::RBrace) || at(TokenKind::Equal) || at(TokenKind::Exclamation) || at(TokenKind::Colon)) {
        fail_here(std::string(what) + ": valid expression required before '" + std::string(text(tok())) + "'");
    }
    // An unparenthesised lambda is refused because its colon would be read as the start of a
    // format specifier.
    if (at(TokenKind::KwLambda)) {
        fail_here(std::string(what) + ": lambda expressions are not allowed without parentheses");
    }
    Expr* value = at(TokenKind::KwYield) ? parse_yield() : parse_star_expressions();
    // Taking the start of the next token keeps trailing blanks: for `{x }` the recorded expression
    // text is `x ` with its space.
    Offset expr_end = tok().start;
    Offset debug_end = 0;
    bool debug = false;
    if (at(TokenKind::Equal)) {
        debug = true;
        advance();
        // Blanks after the equals sign belong to the debug text too, so `{ x = }` shows ` x = `.
        debug_end = tok().start;
    }
    // -1 means no conversion; otherwise this holds the character code of s, r or a.
    int conversion = -1;
    if (at(TokenKind::Exclamation)) {
        Offset bang_end = tok().end;
        advance();
        if (!at(TokenKind::Name)) fail_here(std::string(what) + ": missing conversion character");
        // `{x! r}` is rejected here, as the name must start where the exclamation mark ends.
        if (tok().start != bang_end) {
            fail_here(std::string(what) + ": conversion type must come right after the exclamanation mark");
        }
        std::string_view c = text(tok());
        if (c != "s" && c != "r" && c != "a") {
            fail_here(std::string(what) + ": invalid conversion character '" + std::string(c) +
                      "': expected 's', 'r', or 'a'");
        }
        conversion = c[0];
        advance();
    }
    Expr* specifier = nullptr;
    if (at(TokenKind::Colon)) specifier = parse_format_spec(is_template, tok().start);
    if (!at(TokenKind::RBrace)) fail_here(std::string(what) + ": expecting '}'");
    Offset close = tok().end;
    advance();
    if (debug) {
        // `{expr=}` shows its own text before the value.
        push_literal(open.end, debug_end, false);
        // `{x=}` defaults to r, but `{x=:>5}` keeps -1. An empty specifier, as in `{x=:}`, is
        // still a non-null node and so also prevents the default.
        if (conversion == -1 && specifier == nullptr) conversion = 'r';
    }
    // specifier may be null here. The cast gives std::max two arguments of one type.
    unsigned h = std::max(value->height, static_cast<std::uint16_t>(height_of(specifier)));
    if (is_template) {
        auto* n = node<Interpolation>(open.start, close);
        n->value = value;
        // Stops before any equals sign, unlike the debug literal, which includes it.
        n->str = source_.substr(open.end, expr_end - open.end);
        n->conversion = conversion;
        n->format_spec = specifier;
        set_height(n, h);
        return n;
    }
    auto* n = node<FormattedValue>(open.start, close);
    n->value = value;
    n->conversion = conversion;
    n->format_spec = specifier;
    set_height(n, h);
    return n;
}

// start is the offset of the colon, so the node's range includes it. The caller checks for the
// closing brace.
Expr* Parser::parse_format_spec(bool is_template, Offset start) {
    advance(); // :
    TokenKind middle = is_template ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    // These pieces sit on the same stack above those of the enclosing string; the mark keeps the
    // two sets apart.
    std::size_t mark = exprs_.mark();
    for (;;) {
        if (at(middle)) {
            Offset s = tok().start;
            while (at(middle)) advance();
            push_literal(s, last_end_, false);
        } else if (at(TokenKind::LBrace)) {
            // Passing false makes a field nested in a specifier a FormattedValue, even inside a
            // t-string.
            exprs_.push(parse_replacement_field(false));
        } else {
            break;
        }
    }
    merge_literals(mark);
    // The specifier ends with its last token: before the `}`, or before a
    // line break that ends it.
    auto* j = node<JoinedStr>(start, last_end_);
    j->values = exprs_.take(arena_, mark);
    set_height(j, max_height(j->values));
    return j;
}

} // namespace kel::py::detail
