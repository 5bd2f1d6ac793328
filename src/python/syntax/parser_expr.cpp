// Expressions, parameters and targets.
#include <algorithm>
#include <string>

#include "python/syntax/parser_impl.h"

namespace kel::py::detail {

// Tokens that can begin an expression (a starred one included).
bool starts_expression(TokenKind k) {
    // Used in two ways: after a comma, to tell a further element from a trailing comma, and where
    // a closing bracket is missing, to choose the message about a forgotten comma. `yield` is left
    // out because the places that allow it test for it themselves.
    switch (k) {
    case TokenKind::Name:
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
    case TokenKind::LPar:
    case TokenKind::LSqb:
    case TokenKind::LBrace:
    case TokenKind::Minus:
    case TokenKind::Plus:
    case TokenKind::Tilde:
    case TokenKind::Star:
    case TokenKind::KwNot:
    case TokenKind::KwLambda:
    case TokenKind::KwAwait:
    case TokenKind::KwNone:
    case TokenKind::KwTrue:
    case TokenKind::KwFalse:
    case TokenKind::Ellipsis: return true;
    default: return false;
    }
}

namespace {


// Binding power of a binary operator token (0 when it is none).
int binary_precedence(TokenKind k, Operator& op) {
    // `op` is written just when the result is not 0. `**` has no entry: it groups to the right and
    // takes a signed exponent, so parse_power_rest handles it before this table is consulted.
    // Operators with equal numbers, such as `+` and `-`, group from the left.
    switch (k) {
    case TokenKind::VBar: op = Operator::BitOr; return 1;
    case TokenKind::Circumflex: op = Operator::BitXor; return 2;
    case TokenKind::Amper: op = Operator::BitAnd; return 3;
    case TokenKind::LeftShift: op = Operator::LShift; return 4;
    case TokenKind::RightShift: op = Operator::RShift; return 4;
    case TokenKind::Plus: op = Operator::Add; return 5;
    case TokenKind::Minus: op = Operator::Sub; return 5;
    case TokenKind::Star: op = Operator::Mult; return 6;
    case TokenKind::Slash: op = Operator::Div; return 6;
    case TokenKind::DoubleSlash: op = Operator::FloorDiv; return 6;
    case TokenKind::Percent: op = Operator::Mod; return 6;
    case TokenKind::At: op = Operator::MatMult; return 6;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- lists

Expr* Parser::finish_tuple(std::size_t mark, Offset start, Offset end, bool parenthesized) {
    // Claims everything pushed on `exprs_` since `mark`, so the caller must have taken the mark
    // before pushing the first element, and nested parses must have taken their own elements off
    // again.
    auto* t = node<Tuple>(start, end);
    t->elts = exprs_.take(arena_, mark);
    t->parenthesized = parenthesized;
    set_height(t, max_height(t->elts));
    return t;
}

Expr* Parser::parse_star_tuple(Expr* first, Offset start) {
    leading_primary_ = 0;
    std::size_t mark = exprs_.mark();
    exprs_.push(first);
    while (accept(TokenKind::Comma)) {
        // A comma with no expression after it is a trailing one: `a,` becomes a tuple of one
        // element. The comma has been consumed by then, so the tuple's range includes it.
        if (!starts_expression(kind())) break;
        exprs_.push(parse_star_expression());
    }
    return finish_tuple(mark, start, last_end_, false);
}

Expr* Parser::parse_starred(Offset start) {
    // The caller has already stepped over the `*` and passes its offset. The operand stops before
    // comparisons, `not`, `and`, `or` and `if`; call arguments allow more after a star, so
    // parse_call builds its Starred nodes itself.
    Expr* value = parse_bitwise_or();
    auto* s = node<Starred>(start, last_end_);
    s->value = value;
    set_height(s, value->height);
    return s;
}

Expr* Parser::parse_star_named_expression() {
    if (at(TokenKind::Star)) {
        Offset start = tok().start;
        advance();
        return parse_starred(start);
    }
    return parse_named_expression();
}

Expr* Parser::parse_expression_or_star_for_rhs() {
    if (at(TokenKind::KwYield)) return parse_yield();
    return parse_star_expressions();
}

// ---------------------------------------------------------------- precedence levels

Expr* Parser::parse_walrus() {
    // The caller must have seen a name followed by `:=`. Neither token is checked here, and the
    // two advances below step over them. The target is a plain name, a leaf, so the value alone
    // decides the height.
    auto* target = node<Name>(tok().start, tok().end);
    target->id = name_text(tok());
    target->ctx = ExprContext::Store;
    advance();
    advance();
    Expr* value = parse_expression();
    auto* n = node<NamedExpr>(target->range.start, last_end_);
    n->target = target;
    n->value = value;
    set_height(n, value->height);
    return n;
}

// Binding levels of the operators below the conditional expression, loosest
// first. Binary operators take 4 + their precedence (5 to 10).
enum : int { kLevelOr = 1, kLevelAnd = 2, kLevelNot = 3, kLevelCompare = 4, kLevelBitOr = 5 };

Expr* Parser::parse_name_slow() {
    auto* n = node<Name>(tok().start, tok().end);
    n->id = name_text(tok());
    advance();
    return n;
}

Expr* Parser::parse_general_expression() {
    // Most expressions are a primary alone: skip the operator levels
    // unless an operator follows.
    if (kStartsPrimary[kind()]) [[likely]] {
        Offset start = tok().start;
        Expr* body = parse_primary();
        if (!kContinuesExpression[kind()]) [[likely]]
            return body;
        return parse_expression_rest(body, start);
    }
    // No operand has been read yet. The null body tells parse_expression_rest to choose between a
    // lambda and an operator expression itself.
    return parse_expression_rest(nullptr, tok().start);
}

Expr* Parser::parse_name_expression(const Token* next) {
    Offset start = tok().start;
    // `next` is the token after the name, which the caller has already looked up, so it need not
    // be found again.
    Expr* body = parse_name_before(next);
    if (kStartsTrailer[kind()]) body = parse_trailers(body, start);
    if (!kContinuesExpression[kind()]) [[likely]]
        return body;
    return parse_expression_rest(body, start);
}

// The rest of an expression that starts at `start`: after its first
// operand `body`, or all of it when `body` is nullptr.
Expr* Parser::parse_expression_rest(Expr* body, Offset start) {
    leading_primary_ = 0;
    if (body == nullptr) {
        if (at(TokenKind::KwLambda)) return parse_lambda();
        body = parse_disjunction();
    } else {
        // parse_operator_chain does not know `**`, so a power must be folded into the first
        // operand before it runs: in `a ** b + c` the body becomes `a ** b`, and the chain then
        // adds `c`.
        if (at(TokenKind::DoubleStar)) body = parse_power_rest(body, start);
        body = parse_operator_chain(body, start, kLevelOr);
    }
    if (!at(TokenKind::KwIf)) return body;
    advance();
    // The condition is a disjunction, so a second `if` is not swallowed by it. The `else` part
    // below is a full expression, which makes conditionals group to the right: `a if b else c if d
    // else e` is `a if b else (c if d else e)`. That recursion is what the depth guard bounds.
    Expr* test = parse_disjunction();
    if (!at(TokenKind::KwElse)) {
        fail("expected 'else' after 'if' expression", Range{start, last_end_});
    }
    advance();
    DepthGuard guard(*this, kWeightOperator);
    Expr* orelse = parse_expression();
    auto* n = node<IfExp>(start, last_end_);
    n->test = test;
    n->body = body;
    n->orelse = orelse;
    set_height(n, std::max({test->height, body->height, orelse->height}));
    return n;
}

Expr* Parser::parse_disjunction() { return parse_operators(kLevelOr); }

Expr* Parser::parse_bitwise_or() { return parse_operators(kLevelBitOr); }

// One precedence-climbing loop for `or`, `and`, `not`, comparisons and the
// binary operators, so that an operand costs a few calls, not one per level.
// `or` and `and` collect flat operand lists and comparisons a flat chain, as
// CPython's tree has them.
Expr* Parser::parse_operators(int min_level) {
    if (kStartsPrimary[kind()]) [[likely]] {
        // Taken before the operand is parsed, because parse_paren returns the inner expression
        // without its parentheses. In `(a) + b` the left node starts at `a`, but the sum has to
        // start at the `(`. This is why the methods that extend an operand are handed `start`
        // separately.
        Offset start = tok().start;
        Expr* left = parse_primary();
        if (!kContinuesExpression[kind()]) [[likely]]
            return left;
        if (at(TokenKind::DoubleStar)) left = parse_power_rest(left, start);
        return parse_operator_chain(left, start, min_level);
    }
    return parse_unary_operators(min_level);
}

// parse_operators when the first operand starts with an operator (`not`,
// `-`, `+`, `~`) or `await`.
Expr* Parser::parse_unary_operators(int min_level) {
    leading_primary_ = 0;
    Offset start = tok().start;
    Expr* left;
    // `not` is accepted just where a level of 3 or looser is allowed. In `a + not b` the right
    // operand is parsed at level 10, so the word goes on to parse_factor, which has no case for
    // it, and the text is rejected.
    if (at(TokenKind::KwNot) && min_level <= kLevelNot) {
        DepthGuard guard(*this, kWeightOperator);
        advance();
        // Parsing the operand at the level of `not` itself permits `not not a` and takes in
        // comparisons: `not a == b` negates the whole comparison, while in `not a and b` the
        // operand ends before `and`.
        Expr* operand = parse_operators(kLevelNot);
        auto* n = node<UnaryOp>(start, last_end_);
        n->op = UnaryOperator::Not;
        n->operand = operand;
        set_height(n, operand->height);
        left = n;
    } else {
        left = parse_factor();
    }
    return parse_operator_chain(left, start, min_level);
}

// The operators that follow the operand `left` (which begins at `start`),
// as long as they bind at `min_level` or tighter.
Expr* Parser::parse_operator_chain(Expr* left, Offset start, int min_level) {
    leading_primary_ = 0;
    for (;;) {
        Operator op{};
        int precedence = binary_precedence(kind(), op);
        if (precedence != 0) {
            // In `a + b * c`, `+` is level 4 + 5 = 9 and its right operand is parsed at level 10.
            // `*` is level 4 + 6 = 10, so the operand takes it in. In `a - b - c` the second `-`
            // is level 9, below 10, so it returns to this loop and gives `(a - b) - c`.
            int level = kLevelCompare + precedence;
            if (level < min_level) return left;
            advance();
            Expr* right = parse_operators(level + 1);
            auto* n = node<BinOp>(start, last_end_);
            n->left = left;
            n->op = op;
            n->right = right;
            set_height(n, std::max(left->height, right->height));
            left = n;
            continue;
        }
        switch (kind()) {
        case TokenKind::EqEqual:
        case TokenKind::NotEqual:
        case TokenKind::Less:
        case TokenKind::LessEqual:
        case TokenKind::Greater:
        case TokenKind::GreaterEqual:
        case TokenKind::KwIn:
        case TokenKind::KwIs:
        case TokenKind::KwNot: {
            if (min_level > kLevelCompare) return left;
            // After an operand, `not` has a meaning just as the start of `not in`. Otherwise it is
            // left unread, and the caller finds a token it cannot use.
            if (at(TokenKind::KwNot) && next_kind() != TokenKind::KwIn) return left;
            left = parse_comparison_chain(left, start);
            continue;
        }
        case TokenKind::KwAnd:
        case TokenKind::KwOr: {
            bool is_and = at(TokenKind::KwAnd);
            // `and` and `or` share this code but not their level. In `a or b and c` the operand
            // after `or` is parsed at level 2 and takes `b and c` whole. In `a and b or c` the And
            // node is finished first, and the next round of the loop makes it the first value of
            // the Or.
            if (min_level > (is_and ? kLevelAnd : kLevelOr)) return left;
            std::size_t mark = exprs_.mark();
            exprs_.push(left);
            // The word is saved because kind() changes as operands are read. The loop continues on
            // the same word alone, so `a or b or c` becomes one BoolOp with three values rather
            // than two nested ones.
            TokenKind word = kind();
            DepthCharge rest(*this);
            // Charged once before the loop: the later operands are siblings in one node, so a long
            // list does not use up the allowed depth.
            rest.add(kWeightBoolOperand);
            while (accept(word)) exprs_.push(parse_operators(is_and ? kLevelNot : kLevelAnd));
            auto* n = node<BoolOp>(start, last_end_);
            n->op = is_and ? BoolOperator::And : BoolOperator::Or;
            n->values = exprs_.take(arena_, mark);
            set_height(n, max_height(n->values));
            left = n;
            continue;
        }
        default: return left;
        }
    }
}

Expr* Parser::parse_comparison_chain(Expr* left, Offset start) {
    // Both stacks are shared with comparisons nested inside the operands, and the two marks
    // separate this chain's entries from those of the chains around it. `a < b <= c` ends as left
    // `a`, operators `<` and `<=`, comparators `b` and `c`. The caller guarantees at least one
    // operator, so the lists are not empty.
    std::size_t mark = exprs_.mark();
    std::size_t op_mark = cmpops_.mark();
    for (;;) {
        CmpOperator op;
        switch (kind()) {
        case TokenKind::EqEqual: op = CmpOperator::Eq; break;
        case TokenKind::NotEqual: op = CmpOperator::NotEq; break;
        case TokenKind::Less: op = CmpOperator::Lt; break;
        case TokenKind::LessEqual: op = CmpOperator::LtE; break;
        case TokenKind::Greater: op = CmpOperator::Gt; break;
        case TokenKind::GreaterEqual: op = CmpOperator::GtE; break;
        case TokenKind::KwIn: op = CmpOperator::In; break;
        case TokenKind::KwIs:
            // `is not` is read as one operator, so `a is not b` is not `a is (not b)`. The first
            // word is skipped here and the second by the shared advance after the switch; `not in`
            // works the same way.
            if (next_kind() == TokenKind::KwNot) {
                advance();
                op = CmpOperator::IsNot;
            } else {
                op = CmpOperator::Is;
            }
            break;
        case TokenKind::KwNot:
            if (next_kind() != TokenKind::KwIn) goto done;
            advance();
            op = CmpOperator::NotIn;
            break;
        default: goto done;
        }
        advance();
        cmpops_.push(op);
        // Declared inside the loop, so the charge covers one comparator and does not add up along
        // a long chain.
        DepthCharge comparator(*this);
        comparator.add(kWeightComparator);
        // Operands bind tighter than comparisons, so the next comparison operator comes back to
        // this loop instead of forming a nested Compare.
        exprs_.push(parse_operators(kLevelBitOr));
    }
done:
    auto* n = node<Compare>(start, last_end_);
    n->left = left;
    n->comparators = exprs_.take(arena_, mark);
    n->ops = cmpops_.take(arena_, op_mark);
    // The cast gives both arguments of std::max the same type, which its template needs.
    set_height(n, std::max(left->height, static_cast<std::uint16_t>(max_height(n->comparators))));
    return n;
}

Expr* Parser::parse_factor() {
    UnaryOperator op;
    switch (kind()) {
    case TokenKind::Plus: op = UnaryOperator::UAdd; break;
    case TokenKind::Minus: op = UnaryOperator::USub; break;
    case TokenKind::Tilde: op = UnaryOperator::Invert; break;
    default: return parse_power();
    }
    leading_primary_ = 0;
    DepthGuard guard(*this, kWeightOperator);
    Offset start = tok().start;
    advance();
    // The operand is again a factor, so signs may repeat, and it includes a following power: `-a
    // ** b` is `-(a ** b)`. A sign before a number stays a UnaryOp over the Constant; nothing is
    // folded. Each sign recurses, hence the guard above.
    Expr* operand = parse_factor();
    auto* n = node<UnaryOp>(start, last_end_);
    n->op = op;
    n->operand = operand;
    set_height(n, operand->height);
    return n;
}

Expr* Parser::parse_power() {
    Expr* base;
    Offset start = tok().start;
    if (at(TokenKind::KwAwait)) {
        leading_primary_ = 0;
        advance();
        // `await` takes a primary and binds tighter than `**`, so `await a ** b` is `(await a) **
        // b`.
        Expr* value = parse_primary();
        auto* n = node<Await>(start, last_end_);
        n->value = value;
        set_height(n, value->height);
        base = n;
    } else {
        base = parse_primary();
    }
    if (!at(TokenKind::DoubleStar)) return base;
    return parse_power_rest(base, start);
}

Expr* Parser::parse_power_rest(Expr* base, Offset start) {
    leading_primary_ = 0;
    DepthGuard guard(*this, kWeightPower);
    advance();
    // The exponent is a factor, which allows `2 ** -1` and makes powers group to the right: for `a
    // ** b ** c` the call reads `b ** c` before this node is built. A chain of powers therefore
    // recurses, and the guard counts each step.
    Expr* exponent = parse_factor();
    auto* n = node<BinOp>(start, last_end_);
    n->left = base;
    n->op = Operator::Pow;
    n->right = exponent;
    set_height(n, std::max(base->height, exponent->height));
    return n;
}

Expr* Parser::parse_attribute_slow(Expr* value, Offset start) {
    advance(); // .
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    // Made before the name is consumed, while tok() still gives its end offset. The caller must be
    // at the `.`.
    auto* n = node<Attribute>(start, tok().end);
    n->value = value;
    n->attr = Ident{name_text(tok()), tok_range()};
    advance();
    set_height(n, value->height);
    return n;
}

// ---------------------------------------------------------------- calls and subscripts

Expr* Parser::parse_call(Expr* func, Offset func_start) {
    // Also reads the bracketed part of a class header, with `func` null. The result is then a Call
    // without a function whose range starts at the `(`, and the class takes its bases from `args`
    // and its keywords from `keywords`.
    Offset open = tok().start;
    advance(); // (
    BracketGuard guard(*this, kWeightTrailer);
    // Calls nested in the arguments push on the same two stacks. Each takes back what lies above
    // its own marks, which leaves this call's arguments in order.
    std::size_t mark = exprs_.mark();
    std::size_t kw_mark = keywords_.mark();
    bool seen_keyword = false;
    bool seen_double_star = false;
    Expr* genexp = nullptr;
    std::size_t count = 0;
    bool trailing_comma = false;
    unsigned height = func != nullptr ? func->height : 0; // the tallest child so far
    while (!at(TokenKind::RPar)) {
        Offset start = tok().start;
        // The keyword test below fills `next` and `after` for a name even when it fails, and the
        // lone-name test relies on that. Those two branches must keep their order.
        TokenKind next = TokenKind::EndMarker; // the kind after a leading name
        const Token* after = nullptr;          // and that token
        ++count;
        // Arguments after the first cost more; of the first, a starred one
        // or a keyword's value does.
        DepthCharge argument(*this);
        if (count > 1) argument.add(kWeightLaterArgument);
        // Zero for a class header, where `func` is null, and for later arguments, which have
        // already paid kWeightLaterArgument.
        const int first_weight = count == 1 && func != nullptr ? kWeightKeyword : 0;
        if (at(TokenKind::Star)) {
            advance();
            argument.add(first_weight);
            // A full expression, so `f(*a or b)` unpacks `a or b`, unlike a star in a list or
            // tuple.
            Expr* value = parse_expression();
            auto* s = node<Starred>(start, last_end_);
            s->value = value;
            set_height(s, value->height);
            if (at(TokenKind::Equal)) fail("cannot assign to iterable argument unpacking", s->range);
            // Unpacking after a plain keyword is accepted: `f(k=1, *a)` parses, and `f(**k, *a)`
            // fails here.
            if (seen_double_star) fail("iterable argument unpacking follows keyword argument unpacking", s->range);
            height = std::max<unsigned>(height, s->height);
            exprs_.push(s);
        } else if (at(TokenKind::DoubleStar)) {
            advance();
            argument.add(first_weight);
            // `arg` keeps its default, which is how an unpacked mapping differs from a named
            // keyword in the same list.
            Keyword k;
            k.value = parse_expression();
            k.range = {start, last_end_};
            if (at(TokenKind::Equal)) fail("cannot assign to keyword argument unpacking", k.range);
            height = std::max<unsigned>(height, k.value->height + 1u); // under its keyword
            keywords_.push(k);
            seen_double_star = true;
        } else if (at(TokenKind::Name) && (next = (after = after_token(cur_))->kind) == TokenKind::Equal) {
            Keyword k;
            k.arg = Ident{name_text(tok()), tok_range()};
            cur_ = after;    // past the name: the step past `=` sets last_end_
            advance_token(); // =
            // A class's keywords cost CPython no more than its bases.
            argument.add(first_weight);
            k.value = parse_expression();
            k.range = {start, last_end_};
            height = std::max<unsigned>(height, k.value->height + 1u); // under its keyword
            keywords_.push(k);
            seen_keyword = true;
        } else if (at(TokenKind::Name) && (next == TokenKind::Comma || next == TokenKind::RPar)) {
            // A lone name, the most common argument.
            Expr* e = parse_name_before(after);
            if (seen_double_star) fail("positional argument follows keyword argument unpacking", e->range);
            if (seen_keyword) fail("positional argument follows keyword argument", e->range);
            height = std::max<unsigned>(height, e->height);
            exprs_.push(e);
        } else {
            Expr* e = parse_named_expression();
            if (at_comprehension_start()) {
                if (e->kind == ExprKind::Starred) {
                    fail("iterable unpacking cannot be used in comprehension", e->range);
                }
                // The range is provisional. Once the closing parenthesis is read and this proves
                // to be the sole argument, it is widened to the call's own parentheses.
                auto* g = node<GeneratorExp>(start, start);
                g->elt = e;
                g->generators = parse_comprehension_clauses(kWeightCallGeneratorIterable);
                g->range.end = last_end_;
                unsigned h = std::max<unsigned>(e->height, generators_height(g->generators));
                set_height(g, h);
                genexp = g;
                e = g;
            } else if (at(TokenKind::Equal)) {
                // Only `name=` is a keyword, so an `=` after another expression is an error. A
                // constant gets its own wording, as in `f(1=2)`; the rest, such as `f(a.b=2)`, get
                // the hint about `==`.
                if (e->kind == ExprKind::Constant) {
                    fail("cannot assign to " + std::string(describe(e)), e->range);
                }
                fail("expression cannot contain assignment, perhaps you meant \"==\"?", Range{e->range.start, tok().end});
            }
            // Tested before plain keywords, so `f(a=1, **k, b)` reports the unpacking although
            // both rules are broken.
            if (seen_double_star) fail("positional argument follows keyword argument unpacking", e->range);
            if (seen_keyword) fail("positional argument follows keyword argument", e->range);
            height = std::max<unsigned>(height, e->height);
            exprs_.push(e);
        }
        // A missing comma ends the loop whatever comes next, and the check for `)` after the loop
        // then decides whether that was the end or an error.
        trailing_comma = accept(TokenKind::Comma);
        if (!trailing_comma) break;
    }
    if (!at(TokenKind::RPar)) {
        if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
        fail_invalid_syntax();
    }
    Offset close_end = tok().end;
    advance();
    if (genexp != nullptr) {
        // A bare generator expression must be the only argument.
        bool alone = count == 1 && !trailing_comma;
        if (!alone) fail("Generator expression must be parenthesized", genexp->range);
        if (func == nullptr) fail("invalid syntax", genexp->range);
        genexp->range = {open, close_end};
    }
    auto* n = node<Call>(func != nullptr ? func_start : open, close_end);
    n->func = func;
    n->args = exprs_.take(arena_, mark);
    n->keywords = keywords_.take(arena_, kw_mark);
    if (func != nullptr) {
        set_height(n, height);
    } else {
        // A class's bases and keywords, taken apart by the class: no level
        // of the tree stands for them.
        n->height = static_cast<std::uint16_t>(height);
    }
    return n;
}

Expr* Parser::parse_slice() {
    // Reads one element between the commas of a subscript: a starred expression, a plain
    // expression or a slice.
    if (at(TokenKind::Star)) {
        Offset start = tok().start;
        advance();
        Expr* value = parse_expression();
        auto* s = node<Starred>(start, last_end_);
        s->value = value;
        set_height(s, value->height);
        return s;
    }
    Offset start = tok().start;
    Expr* lower = nullptr;
    if (!at(TokenKind::Colon)) {
        lower = parse_named_expression();
        if (!at(TokenKind::Colon)) return lower;
        // A bare `a := 1` cannot be a slice bound; a parenthesized one can
        // (its range then starts after the opening parenthesis).
        if (lower->kind == ExprKind::NamedExpr && lower->range.start == start) fail_invalid_syntax();
    }
    advance(); // :
    auto* s = node<Slice>(start, start);
    s->lower = lower;
    // A bound that is left out stays null. In `a[::2]` the second colon follows at once, so there
    // is no upper bound and 2 becomes the step. In `a[:, 1]` the comma ends the first slice with
    // all three null.
    if (!at(TokenKind::Colon) && !at(TokenKind::Comma) && !at(TokenKind::RSqb)) s->upper = parse_expression();
    if (accept(TokenKind::Colon)) {
        if (!at(TokenKind::Comma) && !at(TokenKind::RSqb)) s->step = parse_expression();
    }
    s->range.end = last_end_;
    // Each of the three may be null here, so the heights are read through height_of rather than
    // from the nodes.
    set_height(s, std::max({height_of(s->lower), height_of(s->upper), height_of(s->step)}));
    return s;
}

Expr* Parser::parse_subscript(Expr* value, Offset value_start) {
    advance(); // [
    BracketGuard guard(*this, kWeightTrailer);
    // The tuple of `a[1, 2]` starts at its first element and leaves out the brackets, while the
    // Subscript runs from the value to the `]`.
    Offset start = tok().start;
    Expr* first = parse_slice();
    Expr* slice = first;
    if (at(TokenKind::Comma)) {
        std::size_t mark = exprs_.mark();
        exprs_.push(first);
        DepthCharge rest(*this);
        rest.add(kWeightSubscriptRest);
        while (accept(TokenKind::Comma)) {
            // `a[1,]` stops here and subscripts with a tuple of one element.
            if (at(TokenKind::RSqb)) break;
            exprs_.push(parse_slice());
        }
        slice = finish_tuple(mark, start, last_end_, false);
    } else if (first->kind == ExprKind::Starred) {
        // `a[*b]` subscripts with a one-element tuple.
        std::size_t mark = exprs_.mark();
        exprs_.push(first);
        slice = finish_tuple(mark, start, last_end_, false);
    }
    if (!at(TokenKind::RSqb)) {
        if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
        fail_invalid_syntax();
    }
    auto* n = node<Subscript>(value_start, tok().end);
    advance();
    n->value = value;
    n->slice = slice;
    set_height(n, std::max(value->height, slice->height));
    return n;
}

// ---------------------------------------------------------------- atoms

Expr* Parser::parse_atom() {
    // The fail functions do not return, so their cases need no statement after them. A `*` arrives
    // here when an operand was expected, as in `a + *b`; the places that allow a starred
    // expression consume the star first.
    switch (kind()) {
    case TokenKind::Number: return parse_number();
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: return parse_strings();
    case TokenKind::KwNone: return parse_keyword_constant(ConstantKind::None);
    case TokenKind::KwTrue: return parse_keyword_constant(ConstantKind::True);
    case TokenKind::KwFalse: return parse_keyword_constant(ConstantKind::False);
    case TokenKind::Ellipsis: return parse_keyword_constant(ConstantKind::Ellipsis);
    case TokenKind::LPar: return parse_paren();
    case TokenKind::LSqb: return parse_list_display();
    case TokenKind::LBrace: return parse_brace_display();
    case TokenKind::Star: fail_here("cannot use starred expression here");
    case TokenKind::DoubleStar: fail_invalid_syntax();
    case TokenKind::Indent: fail_here("unexpected indent");
    default: fail_expected_expression();
    }
}

Expr* Parser::parse_keyword_constant(ConstantKind value) {
    auto* c = node<Constant>(tok().start, tok().end);
    c->value_kind = value;
    advance_token();
    return c;
}

namespace {

// The kind of a number literal's value.
ConstantKind number_kind(std::string_view t) {
    if (t.size() == 1) return ConstantKind::Int; // a lone digit, the commonest literal
    char last = t.empty() ? '\0' : t.back();
    // The suffix is tested first because it outweighs the rest: `1e5j` is complex although it has
    // an exponent. The prefix test then has to come before the scan for `e`, since `0x1e5` holds
    // an `e` that is a hexadecimal digit and is still an int.
    if (last == 'j' || last == 'J') return ConstantKind::Complex;
    if (t.size() > 1 && t[0] == '0' &&
        (t[1] == 'x' || t[1] == 'X' || t[1] == 'o' || t[1] == 'O' || t[1] == 'b' || t[1] == 'B')) {
        return ConstantKind::Int;
    }
    // A decimal literal is a float when it has a point or an exponent.
    bool is_float = false;
    for (char ch : t) is_float |= ch == '.' || ch == 'e' || ch == 'E';
    return is_float ? ConstantKind::Float : ConstantKind::Int;
}

} // namespace

// Like parse_name, kept free of calls on its common path.
Expr* Parser::parse_number() {
    // No token is consumed before this test, so parse_number_slow starts from the same state.
    // Because node() is bypassed, the kind and the range have to be set by hand below.
    void* memory = arena_.try_allocate(sizeof(Constant));
    if (memory == nullptr) [[unlikely]]
        return parse_number_slow();
    const Token& t = tok();
    auto* c = new (memory) Constant{};
    c->kind = Constant::kKind;
    c->range = {t.start, t.end};
    c->value_kind = number_kind(text(t));
    advance_token();
    return c;
}

Expr* Parser::parse_number_slow() {
    auto* c = node<Constant>(tok().start, tok().end);
    c->value_kind = number_kind(text(tok()));
    advance();
    return c;
}

Expr* Parser::parse_paren() {
    Offset open = tok().start;
    advance(); // (
    BracketGuard guard(*this, kWeightGroup);
    if (at(TokenKind::RPar)) {
        auto* t = node<Tuple>(open, tok().end);
        t->parenthesized = true;
        advance();
        return t;
    }
    if (at(TokenKind::KwYield)) {
        Expr* y = parse_yield();
        expect(TokenKind::RPar, "invalid syntax");
        // The yield is returned as it is; its range does not include the parentheses.
        return y;
    }
    Expr* first = parse_star_named_expression();
    if (at_comprehension_start()) {
        if (first->kind == ExprKind::Starred) fail("iterable unpacking cannot be used in comprehension", first->range);
        auto* g = node<GeneratorExp>(open, open);
        g->elt = first;
        g->generators = parse_comprehension_clauses(kWeightGeneratorIterable);
        if (!at(TokenKind::RPar)) fail_invalid_syntax();
        g->range.end = tok().end;
        advance();
        unsigned h = std::max<unsigned>(first->height, generators_height(g->generators));
        set_height(g, h);
        return g;
    }
    if (at(TokenKind::Comma)) {
        // The elements after the first are counted one step deeper. The guard is scoped to this
        // branch, so `(a)` does not pay for it.
        DepthGuard rest_guard(*this, kWeightTupleRest);
        std::size_t mark = exprs_.mark();
        exprs_.push(first);
        while (accept(TokenKind::Comma)) {
            // A trailing comma; it is what makes `(a,)` a tuple.
            if (at(TokenKind::RPar)) break;
            exprs_.push(parse_star_named_expression());
        }
        if (!at(TokenKind::RPar)) {
            if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
            fail_invalid_syntax();
        }
        Offset close = tok().end;
        advance();
        return finish_tuple(mark, open, close, true);
    }
    if (!at(TokenKind::RPar)) {
        if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
        fail_invalid_syntax();
    }
    // Reached without a comma, so `(*a)` is refused, while `(*a,)` has already returned as a
    // tuple.
    if (first->kind == ExprKind::Starred) fail("cannot use starred expression here", first->range);
    advance();
    // No node stands for the parentheses, and the expression keeps its own range. Code that must
    // tell `(a := 1)` from `a := 1` compares offsets or looks at the token before parsing.
    return first;
}

Expr* Parser::parse_list_display() {
    Offset open = tok().start;
    advance(); // [
    BracketGuard guard(*this, kWeightDisplay);
    if (at(TokenKind::RSqb)) {
        auto* l = node<ListExpr>(open, tok().end);
        advance();
        return l;
    }
    Expr* first = parse_star_named_expression();
    if (at_comprehension_start()) {
        if (first->kind == ExprKind::Starred) fail("iterable unpacking cannot be used in comprehension", first->range);
        // The end is not known yet, so the range starts out empty and is completed at the `]`.
        auto* l = node<ListComp>(open, open);
        l->elt = first;
        l->generators = parse_comprehension_clauses(kWeightComprehensionIterable);
        if (!at(TokenKind::RSqb)) fail_invalid_syntax();
        l->range.end = tok().end;
        advance();
        unsigned h = std::max<unsigned>(first->height, generators_height(l->generators));
        set_height(l, h);
        return l;
    }
    std::size_t mark = exprs_.mark();
    exprs_.push(first);
    // Starts after the first element, which is parsed under the bracket's own weight alone, and
    // covers all later elements together.
    DepthCharge rest(*this);
    rest.add(kWeightDisplayRest);
    while (accept(TokenKind::Comma)) {
        if (at(TokenKind::RSqb)) break;
        exprs_.push(parse_star_named_expression());
    }
    if (!at(TokenKind::RSqb)) {
        if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
        fail_invalid_syntax();
    }
    auto* l = node<ListExpr>(open, tok().end);
    advance();
    l->elts = exprs_.take(arena_, mark);
    set_height(l, max_height(l->elts));
    return l;
}

Expr* Parser::parse_brace_display() {
    Offset open = tok().start;
    advance(); // {
    BracketGuard guard(*this, kWeightDisplay);
    if (at(TokenKind::RBrace)) {
        auto* d = node<Dict>(open, tok().end);
        advance();
        return d;
    }
    Expr* first_key = nullptr;
    Expr* first_value = nullptr;
    if (at(TokenKind::DoubleStar)) {
        advance();
        // A leading `**` settles that this is a dict. `first_key` stays null, which marks an
        // unpacked mapping from here on.
        first_value = parse_bitwise_or();
    } else {
        // Noted before parsing because parentheses leave no trace in the node. A walrus must begin
        // with a name, so one that begins at a `(` came from inside parentheses: `{(a := 1): 2}`
        // is accepted and `{a := 1: 2}` is not.
        bool parenthesized = at(TokenKind::LPar);
        first_key = parse_star_named_expression();
        if (at(TokenKind::Colon) && first_key->kind != ExprKind::Starred) {
            if (first_key->kind == ExprKind::NamedExpr && !parenthesized) fail_invalid_syntax();
            advance();
            first_value = parse_expression();
        } else {
            // A set.
            if (at_comprehension_start()) {
                if (first_key->kind == ExprKind::Starred) {
                    fail("iterable unpacking cannot be used in comprehension", first_key->range);
                }
                auto* s = node<SetComp>(open, open);
                s->elt = first_key;
                s->generators = parse_comprehension_clauses(kWeightComprehensionIterable);
                if (!at(TokenKind::RBrace)) fail_invalid_syntax();
                s->range.end = tok().end;
                advance();
                unsigned h = std::max<unsigned>(first_key->height, generators_height(s->generators));
                set_height(s, h);
                return s;
            }
            std::size_t mark = exprs_.mark();
            exprs_.push(first_key);
            DepthCharge rest(*this);
            rest.add(kWeightDisplayRest);
            while (accept(TokenKind::Comma)) {
                if (at(TokenKind::RBrace)) break;
                exprs_.push(parse_star_named_expression());
            }
            if (!at(TokenKind::RBrace)) {
                if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
                fail_invalid_syntax();
            }
            auto* s = node<Set>(open, tok().end);
            advance();
            s->elts = exprs_.take(arena_, mark);
            set_height(s, max_height(s->elts));
            return s;
        }
    }
    // The set branch has returned by now, so a value is present; the key is null just for `**`.
    // The test comes after a single entry, so a `for` after `{a: b, c: d` is a syntax error.
    if (at_comprehension_start()) {
        if (first_key == nullptr) fail("dict unpacking cannot be used in dict comprehension", Range{open, last_end_});
        auto* d = node<DictComp>(open, open);
        d->key = first_key;
        d->value = first_value;
        d->generators = parse_comprehension_clauses(kWeightComprehensionIterable);
        if (!at(TokenKind::RBrace)) fail_invalid_syntax();
        d->range.end = tok().end;
        advance();
        unsigned h = std::max<unsigned>({first_key->height, first_value->height, generators_height(d->generators)});
        set_height(d, h);
        return d;
    }
    std::size_t mark = dict_items_.mark();
    dict_items_.push(DictItem{first_key, first_value});
    // Kept as a running maximum, because max_height works on lists of expressions and these are
    // pairs whose key may be null.
    unsigned h = std::max(height_of(first_key), height_of(first_value));
    DepthCharge rest(*this);
    rest.add(kWeightDisplayRest);
    while (accept(TokenKind::Comma)) {
        if (at(TokenKind::RBrace)) break;
        DictItem item;
        if (accept(TokenKind::DoubleStar)) {
            item.value = parse_bitwise_or();
        } else {
            item.key = parse_expression();
            if (!at(TokenKind::Colon)) {
                // Later keys are plain expressions, so in `{1: 2, a := 3: 4}` parsing stops at the
                // `:=`. The message about a missing colon would mislead there.
                if (at(TokenKind::ColonEqual)) fail_invalid_syntax();
                fail_here("':' expected after dictionary key");
            }
            advance();
            item.value = parse_expression();
        }
        h = std::max({h, height_of(item.key), height_of(item.value)});
        dict_items_.push(item);
    }
    if (!at(TokenKind::RBrace)) {
        if (starts_expression(kind())) fail_here("invalid syntax. Perhaps you forgot a comma?");
        fail_invalid_syntax();
    }
    auto* d = node<Dict>(open, tok().end);
    advance();
    d->items = dict_items_.take(arena_, mark);
    set_height(d, h);
    return d;
}

// ---------------------------------------------------------------- comprehensions and targets

List<Comprehension> Parser::parse_comprehension_clauses(int iterable_weight) {
    std::size_t mark = comps_.mark();
    while (at_comprehension_start()) {
        Comprehension c;
        c.is_async = accept(TokenKind::KwAsync);
        // Relies on at_comprehension_start() having seen a `for` here, after the optional `async`.
        advance(); // for
        // Targets are parsed below the level of comparisons. Otherwise `x in y` would be read as a
        // comparison and the `in` would be gone.
        c.target = parse_star_targets();
        check_target(c.target, TargetUse::Comprehension);
        expect(TokenKind::KwIn, "invalid syntax");
        {
            // The inner block ends the charge before the filters, which are parsed without it.
            DepthCharge charge(*this);
            charge.add(iterable_weight);
            // A disjunction, not a full expression, so that a following `if` starts a filter
            // instead of a conditional.
            c.iter = parse_disjunction();
        }
        // Each `if` adds a separate entry: `if a if b` gives two filters, not a joined condition.
        std::size_t if_mark = exprs_.mark();
        while (accept(TokenKind::KwIf)) exprs_.push(parse_disjunction());
        c.ifs = exprs_.take(arena_, if_mark);
        // Pushed when complete. Comprehensions inside the iterable or filters have used the same
        // stack by then and taken their clauses off again.
        comps_.push(c);
    }
    return comps_.take(arena_, mark);
}

Expr* Parser::parse_star_targets() {
    Offset start = tok().start;
    auto element = [this]() -> Expr* {
        if (at(TokenKind::Star)) {
            Offset star = tok().start;
            advance();
            return parse_starred(star);
        }
        return parse_bitwise_or();
    };
    Expr* first = element();
    if (!at(TokenKind::Comma)) return first;
    std::size_t mark = exprs_.mark();
    exprs_.push(first);
    while (accept(TokenKind::Comma)) {
        // In `for x, in y` the comma is followed by `in`, so it is a trailing one and the target
        // is a tuple of one element. Whether the result may be assigned to is for the caller to
        // check.
        if (!starts_expression(kind())) break;
        exprs_.push(element());
    }
    return finish_tuple(mark, start, last_end_, false);
}

// ---------------------------------------------------------------- lambda and yield

Expr* Parser::parse_lambda() {
    leading_primary_ = 0;
    Offset start = tok().start;
    advance(); // lambda
    DepthGuard guard(*this, kWeightLambda);
    auto* n = node<Lambda>(start, start);
    // The flag turns annotations off. With them, the colon in `lambda x: y` would be read as the
    // start of an annotation for `x`.
    n->args = parse_parameters(TokenKind::Colon, true);
    expect(TokenKind::Colon, "expected ':'");
    n->body = parse_expression();
    n->range.end = last_end_;
    unsigned h = n->body->height;
    // A default lies under the parameter list.
    auto arg_heights = [&h](List<Arg> args) {
        for (const Arg& a : args) {
            if (a.default_value != nullptr) h = std::max(h, a.default_value->height + 1u);
        }
    };
    arg_heights(n->args->posonlyargs);
    arg_heights(n->args->args);
    arg_heights(n->args->kwonlyargs);
    // A parameter is a level under the parameter list.
    const Arguments& a = *n->args;
    // For `lambda x: 0` the body has height 1, but the list and the parameter under it make two
    // levels, so `h` becomes 2. Without parameters the list is a single level, no taller than a
    // body, and `h` stays as it is.
    if (!a.posonlyargs.empty() || !a.args.empty() || !a.kwonlyargs.empty() || a.vararg || a.kwarg) h = std::max(h, 2u);
    set_height(n, h);
    return n;
}

Expr* Parser::parse_yield() {
    leading_primary_ = 0;
    Offset start = tok().start;
    advance(); // yield
    if (accept(TokenKind::KwFrom)) {
        Expr* value = parse_expression();
        auto* n = node<YieldFrom>(start, last_end_);
        n->value = value;
        set_height(n, value->height);
        return n;
    }
    // A bare `yield` ends with the keyword and has a null value; the end is moved when a value
    // follows. A token that cannot begin an expression, such as `)`, means there is none.
    auto* n = node<Yield>(start, last_end_);
    if (starts_expression(kind())) {
        DepthCharge charge(*this);
        charge.add(kWeightYieldValue);
        n->value = parse_star_expressions();
        n->range.end = last_end_;
        set_height(n, n->value->height);
    }
    return n;
}

// ---------------------------------------------------------------- parameters

Arguments* Parser::parse_parameters(TokenKind closer, bool is_lambda) {
    // All named parameters go on one stack, and two positions cut it into groups at the end. For
    // `a, /, b, *, c` the stack gets a, b, c, with `posonly` 1 and `kwonly_mark` at `mark` + 2.
    // The closer is left for the caller to consume.
    auto* a = arena_.make<Arguments>();
    std::size_t mark = args_.mark();
    Offset first_start = tok().start;
    Offset last_elem_end = first_start;
    std::size_t posonly = 0;
    bool seen_slash = false;
    bool seen_star = false;
    bool bare_star = false;
    bool seen_double_star = false;
    bool seen_default = false;
    std::size_t kwonly_mark = SIZE_MAX;
    Range star_range{};
    auto parse_one = [&](bool star_annotation) {
        Arg arg;
        arg.name = ident_here();
        arg.range = arg.name.range;
        if (!is_lambda && accept(TokenKind::Colon)) {
            DepthCharge charge(*this);
            charge.add(kWeightParameterAnnotation);
            // `star_annotation` is set for the `*args` parameter outside a lambda, which allows
            // `*args: *Ts`.
            arg.annotation = star_annotation ? parse_star_expression() : parse_expression();
            arg.range.end = last_end_;
        }
        return arg;
    };
    while (!at(closer)) {
        // A trailing comma after `**kwargs` is fine, because the loop ends at the closer before
        // this test.
        if (seen_double_star) fail_here("arguments cannot follow var-keyword argument");
        if (at(TokenKind::Slash)) {
            if (seen_slash) fail_here("/ may appear only once");
            if (seen_star) fail_here("/ must be ahead of *");
            if (args_.size() == mark) fail_here("at least one argument must precede /");
            seen_slash = true;
            posonly = args_.size() - mark;
            last_elem_end = tok().end;
            advance();
        } else if (at(TokenKind::Star)) {
            if (seen_star) fail_here("* argument may appear only once");
            star_range = tok_range();
            seen_star = true;
            advance();
            // Everything pushed from here on is keyword-only. The `*args` parameter itself is
            // stored apart and does not count.
            kwonly_mark = args_.size();
            if (at(TokenKind::Name)) {
                a->vararg = arena_.make<Arg>(parse_one(!is_lambda));
                if (at(TokenKind::Equal)) fail_here("var-positional argument cannot have default value");
                last_elem_end = last_end_;
            } else {
                bare_star = true;
                last_elem_end = star_range.end;
                // A bare `*` needs a named parameter after it, so `*`, `*,` and `*, **k` are all
                // refused. Looking one token past the comma allows the error to point at the star.
                if (at(closer) || (at(TokenKind::Comma) && (next_kind() == closer || next_kind() == TokenKind::DoubleStar))) {
                    fail("named arguments must follow bare *", star_range);
                }
                if (!at(TokenKind::Comma)) fail_invalid_syntax();
            }
        } else if (at(TokenKind::DoubleStar)) {
            advance();
            a->kwarg = arena_.make<Arg>(parse_one(false));
            if (at(TokenKind::Equal)) fail_here("var-keyword argument cannot have default value");
            seen_double_star = true;
            last_elem_end = last_end_;
        } else if (at(TokenKind::Name)) {
            Arg arg = parse_one(false);
            if (accept(TokenKind::Equal)) {
                DepthCharge charge(*this);
                charge.add(is_lambda ? kWeightLambdaDefault : kWeightParameterDefault);
                arg.default_value = parse_expression();
                // The rule that defaults come last holds up to the star. After it, `*, a=1, b` is
                // accepted.
                if (!seen_star) seen_default = true;
                last_elem_end = last_end_;
            } else {
                if (seen_default && !seen_star) {
                    fail("parameter without a default follows parameter with a default", arg.range);
                }
                // Without a default the parameter ends with its annotation, if it has one. A comma
                // does not move this, so the list's range leaves out a trailing comma.
                last_elem_end = arg.range.end;
            }
            args_.push(arg);
        } else {
            if (at(TokenKind::LPar)) fail_here(is_lambda ? "Lambda expression parameters cannot be parenthesized"
                                                         : "Function parameters cannot be parenthesized");
            fail_invalid_syntax();
        }
        if (!accept(TokenKind::Comma)) break;
    }
    (void)bare_star;
    std::size_t end = args_.size();
    std::size_t positional_end = kwonly_mark == SIZE_MAX ? end : kwonly_mark;
    if (kwonly_mark != SIZE_MAX && a->vararg == nullptr && kwonly_mark == end) {
        fail("named arguments must follow bare *", star_range);
    }
    // Move the three groups out of the scratch stack in order.
    List<Arg> all = args_.take(arena_, mark);
    // The positions are absolute in `args_`, which may still hold an outer list's parameters below
    // `mark`, so they are made relative here. In the example above, the total is 3 and `pos_count`
    // is 2.
    std::size_t total = end - mark;
    std::size_t pos_count = positional_end - mark;
    if (all.items != nullptr) {
        // The three lists are views into one array, so no parameter is copied again, and they live
        // as long as it does. A group without entries has its pointer cleared below rather than
        // left pointing into a neighbour.
        a->posonlyargs = List<Arg>{all.items, static_cast<std::uint32_t>(posonly)};
        a->args = List<Arg>{all.items + posonly, static_cast<std::uint32_t>(pos_count - posonly)};
        a->kwonlyargs = List<Arg>{all.items + pos_count, static_cast<std::uint32_t>(total - pos_count)};
        if (a->posonlyargs.count == 0) a->posonlyargs.items = nullptr;
        if (a->args.count == 0) a->args.items = nullptr;
        if (a->kwonlyargs.count == 0) a->kwonlyargs.items = nullptr;
    }
    if (last_elem_end == first_start) {
        // With no parameters the range is empty and marks the place where the first would have
        // been.
        a->range = {first_start, first_start};
    } else {
        a->range = {first_start, last_elem_end};
    }
    return a;
}

} // namespace kel::py::detail
