// Statements.
#include <string>

#include "python/syntax/parser_impl.h"

namespace kel::py::detail {

namespace {

// Parses Python statements by recursive descent and builds their nodes in the arena.
// parse_statement picks a parser from the current token and pushes the result on stmts_;
// parse_block calls it again for a nested suite and takes what was pushed above its own mark.
// Clauses, handlers, with items, aliases and expressions gather on shared stacks in the same way,
// so a parser sets its mark before it pushes and takes its entries before it returns. Syntax
// errors leave through the fail functions, which do not return. parse_with and try_parse_match
// catch ParseFailure, because they try one reading and rewind to another.
bool is_augassign(TokenKind k, Operator& op) {
    switch (k) {
    case TokenKind::PlusEqual: op = Operator::Add; return true;
    case TokenKind::MinEqual: op = Operator::Sub; return true;
    case TokenKind::StarEqual: op = Operator::Mult; return true;
    case TokenKind::AtEqual: op = Operator::MatMult; return true;
    case TokenKind::SlashEqual: op = Operator::Div; return true;
    case TokenKind::PercentEqual: op = Operator::Mod; return true;
    case TokenKind::AmperEqual: op = Operator::BitAnd; return true;
    case TokenKind::VBarEqual: op = Operator::BitOr; return true;
    case TokenKind::CircumflexEqual: op = Operator::BitXor; return true;
    case TokenKind::LeftShiftEqual: op = Operator::LShift; return true;
    case TokenKind::RightShiftEqual: op = Operator::RShift; return true;
    case TokenKind::DoubleStarEqual: op = Operator::Pow; return true;
    case TokenKind::DoubleSlashEqual: op = Operator::FloorDiv; return true;
    default: return false;
    }
}

// True when the single target of `target = value` cannot be assigned and
// is no display, star, yield or None/True/False, so that the statement was
// more likely meant as a comparison (CPython words its error so).
bool looks_like_comparison(const Expr* target) {
    // Kinds listed here are either assignable or get their wording from check_target. Anything
    // unlisted counts as a comparison: a call, as in `f() = 1`, reaches the default.
    switch (target->kind) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
    case ExprKind::Tuple:
    case ExprKind::List:
    case ExprKind::GeneratorExp:
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
    case ExprKind::Starred: return false;
    case ExprKind::Constant: {
        ConstantKind k = static_cast<const Constant*>(target)->value_kind;
        // `1 = x` returns true and leads to the '==' hint, while `None = x` returns false and is
        // left to check_target.
        return k != ConstantKind::None && k != ConstantKind::True && k != ConstantKind::False;
    }
    default: return true;
    }
}

// Kinds after which a simple statement ends.
bool ends_simple_statement(TokenKind k) {
    // Lets parse_return and parse_raise see that no operand follows, and lets parse_del and
    // parse_from_import recognise a trailing comma.
    return k == TokenKind::Newline || k == TokenKind::Semi || k == TokenKind::EndMarker;
}

} // namespace

// ---------------------------------------------------------------- blocks

inline Stmt* Parser::parse_simple_statement() {
    Offset start = tok().start;
    switch (kind()) {
    // Keyword-only statements advance before building the node, so that last_end_ is already the
    // end of the keyword when it is read as the range end.
    case TokenKind::KwPass: advance(); return node<Pass>(start, last_end_);
    case TokenKind::KwBreak: advance(); return node<Break>(start, last_end_);
    case TokenKind::KwContinue: advance(); return node<Continue>(start, last_end_);
    case TokenKind::KwReturn: return parse_return();
    case TokenKind::KwRaise: return parse_raise();
    // Both keywords share one parser; the flag picks the node type.
    case TokenKind::KwGlobal: return parse_global(false);
    case TokenKind::KwNonlocal: return parse_global(true);
    case TokenKind::KwDel: return parse_del();
    case TokenKind::KwAssert: return parse_assert();
    case TokenKind::KwImport: return parse_import();
    case TokenKind::KwFrom: return parse_from_import();
    case TokenKind::KwElse:
    case TokenKind::KwElif:
    case TokenKind::KwExcept:
    case TokenKind::KwFinally:
    case TokenKind::KwAs:
    case TokenKind::KwIn:
    case TokenKind::Semi:
        // A clause keyword without its statement, or an empty statement.
        fail_invalid_syntax();
    // A name may be the soft keyword `type`, so it needs lookahead before it is treated as an
    // expression.
    case TokenKind::Name: return parse_name_statement();
    default: return parse_expression_statement();
    }
}

// Decides by looking at three tokens, with no rewinding: `type X =` and `type X[` start an alias,
// because two names in a row cannot begin an expression. `type = 3` and `type(x)` fail the second
// test and stay ordinary uses of the name.
inline Stmt* Parser::parse_name_statement() {
    if (at_soft_keyword("type") && next_kind() == TokenKind::Name &&
        (kind_at(2) == TokenKind::Equal || kind_at(2) == TokenKind::LSqb)) {
        return parse_type_alias();
    }
    return parse_expression_statement();
}

// The statement must be on stmts_ before the line is finished, since fail_python2_statement
// inspects stmts_.back() to choose its message.
void Parser::parse_simple_statements() {
    stmts_.push(parse_simple_statement());
    finish_simple_statements();
}

// Completes a line whose first statement the caller has already pushed: takes further statements
// after semicolons, then requires a line break or a real end of input.
inline void Parser::finish_simple_statements() {
    if (at(TokenKind::Semi)) [[unlikely]] {
        // Built for lines that contain a semicolon and charged once, however many statements
        // follow. It stays in force until the last of them is parsed.
        DepthCharge later(*this);
        later.add(kWeightLaterStatement);
        while (accept(TokenKind::Semi)) {
            // A trailing semicolon, as in `x = 1;`, ends the line here. Without this test
            // parse_simple_statement would be asked for a statement at the line break. In `x =
            // 1;;` the second semicolon does reach it and is rejected.
            if (at(TokenKind::Newline) || at(TokenKind::EndMarker)) break;
            stmts_.push(parse_simple_statement());
        }
    }
    if (at(TokenKind::Newline)) {
        advance();
        return;
    }
    // The last line may lack a line break. If the end marker stands where the input was cut off,
    // it does not count as an end and control goes on to the errors below.
    if (at(TokenKind::EndMarker) && !at_truncation()) return;
    if (at(TokenKind::Indent)) fail_here("unexpected indent");
    // Returns when its hint does not apply, so it has to come before the general error.
    fail_python2_statement();
    fail_invalid_syntax();
}

// The first token picks a compound statement; anything else starts a line
// of simple statements.
void Parser::parse_statement() {
    Offset start = tok().start;
    Stmt* first;
    switch (kind()) {
    case TokenKind::Newline:
        // Nothing but a line break: a tokenizer artefact at the end of input.
        advance();
        return;
    // fail_here does not return, so control cannot fall from this case into the next one.
    case TokenKind::Indent:
        fail_here("unexpected indent");
    case TokenKind::Dedent:
        fail_here("unindent does not match any outer indentation level");
    case TokenKind::KwIf: stmts_.push(parse_if()); return;
    case TokenKind::KwWhile: stmts_.push(parse_while()); return;
    case TokenKind::KwFor: stmts_.push(parse_for(start, false)); return;
    case TokenKind::KwTry: stmts_.push(parse_try()); return;
    case TokenKind::KwWith: stmts_.push(parse_with(start, false)); return;
    case TokenKind::KwDef: stmts_.push(parse_function_def(start, {})); return;
    case TokenKind::KwClass: stmts_.push(parse_class_def(start, {})); return;
    case TokenKind::At: stmts_.push(parse_decorated()); return;
    // One token is not enough to tell `async def`, `async for` and `async with` apart;
    // parse_compound_statement looks at the next one.
    case TokenKind::KwAsync: stmts_.push(parse_compound_statement()); return;
    case TokenKind::Name:
        // A null result means the parser is back at `match`, which is then read again as a plain
        // name below.
        if (at_soft_keyword("match")) {
            if (Stmt* match = try_parse_match()) {
                stmts_.push(match);
                return;
            }
        }
        // The token is known to be a name, so this skips the keyword switch in
        // parse_simple_statement.
        first = parse_name_statement();
        break;
    default: first = parse_simple_statement(); break;
    }
    stmts_.push(first);
    finish_simple_statements();
}

// `print x` and `exec x` get the hint CPython gives for them.
void Parser::fail_python2_statement() const {
    // In `print x` the name alone has already been parsed as an expression statement and pushed,
    // and parsing stopped at `x`. The last entry of stmts_ therefore tells whether the hint fits.
    const Stmt* last = stmts_.size() > 0 ? stmts_.back() : nullptr;
    const auto* stmt = dyn_cast<ExprStmt>(last);
    const auto* name = stmt != nullptr ? dyn_cast<Name>(stmt->value) : nullptr;
    if (name == nullptr || (name->id != "print" && name->id != "exec")) return;
    // After one of these tokens the name was not followed by an operand, so the caller reports its
    // general error.
    if (at(TokenKind::Equal) || at(TokenKind::Comma) || at(TokenKind::Colon)) return;
    Offset end = tok().end;
    // Scans ahead with its own pointer and leaves cur_ alone. For `print a, b` the reported range
    // runs from `print` to the end of `b`.
    for (const Token* t = cur_; t->kind != TokenKind::Newline && t->kind != TokenKind::EndMarker; t = next_token(t)) {
        end = t->end;
    }
    fail("Missing parentheses in call to '" + std::string(name->id) + "'. Did you mean " + std::string(name->id) +
             "(...)?",
         Range{name->range.start, end});
}

List<Stmt*> Parser::parse_block(std::string_view what, Offset keyword_start, int weight) {
    expect(TokenKind::Colon, "expected ':'");
    // Statements of the enclosing blocks lie below this mark and must stay on the stack when this
    // block is taken.
    std::size_t mark = stmts_.mark();
    if (at(TokenKind::Newline)) {
        advance();
        if (!at(TokenKind::Indent)) {
            // Tested first so that input cut off after the colon is reported as ending early, not
            // as lacking indentation.
            if (at(TokenKind::EndMarker) && at_truncation()) fail_here("unexpected end of input");
            fail_here("expected an indented block after " + std::string(what) + " on line " +
                      std::to_string(line_of(keyword_start)));
        }
        advance();
        // Guards the nesting depth while the suite is parsed, since parse_statement can come back
        // to parse_block for each inner level.
        DepthGuard guard(*this, weight);
        fail_if_no_room_for_statement();
        do {
            parse_statement();
        } while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker));
        // The loop also stops at the end marker, so a block cut short has to be told apart from
        // one that is complete.
        if (at(TokenKind::EndMarker) && at_truncation()) fail_here("unexpected end of input");
        // Optional, because the loop may have ended at the end marker with no dedent to take.
        accept(TokenKind::Dedent);
    } else {
        // Reached when no line break followed the colon. These tokens cannot begin an inline
        // suite, and they get the same message as a missing indented one.
        if (at(TokenKind::EndMarker) || at(TokenKind::Indent) || at(TokenKind::Dedent)) {
            fail_here("expected an indented block after " + std::string(what) + " on line " +
                      std::to_string(line_of(keyword_start)));
        }
        DepthGuard guard(*this, kWeightSimpleSuite);
        fail_if_no_room_for_statement();
        // An inline suite holds simple statements. In `if a: while b: pass` the `while` is
        // therefore not sent to parse_while but to the expression parser.
        parse_simple_statements();
    }
    // Nested blocks have taken their own statements by now, so what remains above the mark belongs
    // directly to this block.
    return stmts_.take(arena_, mark);
}

// Makes the same choice as parse_statement but returns the node instead of pushing it. Null means
// that no compound statement starts here, and the caller has to try something else.
Stmt* Parser::parse_compound_statement() {
    Offset start = tok().start;
    switch (kind()) {
    case TokenKind::KwIf: return parse_if();
    case TokenKind::KwWhile: return parse_while();
    case TokenKind::KwFor: return parse_for(start, false);
    case TokenKind::KwTry: return parse_try();
    case TokenKind::KwWith: return parse_with(start, false);
    case TokenKind::KwDef: return parse_function_def(start, {});
    case TokenKind::KwClass: return parse_class_def(start, {});
    case TokenKind::At: return parse_decorated();
    case TokenKind::KwAsync:
        // `start` was read at `async`, so the node's range includes it. parse_function_def takes
        // `async` itself, whereas parse_for and parse_with skip one token unconditionally and need
        // `async` consumed beforehand.
        switch (next_kind()) {
        case TokenKind::KwDef: return parse_function_def(start, {});
        case TokenKind::KwFor: advance(); return parse_for(start, true);
        case TokenKind::KwWith: advance(); return parse_with(start, true);
        // Steps past `async` first, so that the failure is raised at the token that does not fit.
        default: advance(); fail_invalid_syntax();
        }
    case TokenKind::Name:
        // This can also yield null, with the position restored, when `match` turns out to be a
        // name.
        if (at_soft_keyword("match")) return try_parse_match();
        return nullptr;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- compound

Stmt* Parser::parse_if() {
    Offset start = tok().start;
    advance();
    // The range is empty at first; its end is filled in once the last clause has been read.
    auto* s = node<If>(start, start);
    s->test = parse_test();
    s->body = parse_block("'if' statement", start);
    Offset end = last_end_;
    // Taken after the body, and each nested `if` removes its own clauses before returning, so the
    // entries above this mark belong to this statement.
    std::size_t mark = clauses_.mark();
    // Each elif nests in the one before, as in CPython's parser and tree.
    DepthCharge elifs(*this);
    while (at(TokenKind::KwElif)) {
        // Adds up over the loop: three elif clauses hold three charges by the time the third body
        // is parsed, although the clauses are stored as a flat list.
        elifs.add(kWeightElif);
        IfClause clause;
        clause.keyword_start = tok().start;
        advance();
        clause.test = parse_test();
        clause.body = parse_block("'elif' statement", clause.keyword_start);
        end = last_end_;
        clause.range = {clause.keyword_start, end};
        clauses_.push(clause);
    }
    if (at(TokenKind::KwElse)) {
        // The else branch goes into the same list as the elif branches, last and with its test
        // left unassigned.
        IfClause clause;
        clause.keyword_start = tok().start;
        advance();
        clause.body = parse_block("'else' statement", clause.keyword_start, kWeightLaterBlock);
        end = last_end_;
        clause.range = {clause.keyword_start, end};
        clauses_.push(clause);
    }
    s->clauses = clauses_.take(arena_, mark);
    s->range.end = end;
    return s;
}

Stmt* Parser::parse_while() {
    Offset start = tok().start;
    advance();
    auto* s = node<While>(start, start);
    s->test = parse_test();
    s->body = parse_block("'while' statement", start);
    s->range.end = last_end_;
    // Without an else clause `orelse` is not assigned, and the range ends with the loop body.
    if (at(TokenKind::KwElse)) {
        Offset else_start = tok().start;
        advance();
        s->orelse = parse_block("'else' statement", else_start, kWeightLaterBlock);
        s->range.end = last_end_;
    }
    return s;
}

// Expects `for` as the current token. The caller passes `start` because for `async for` it lies
// one token earlier, at `async`.
Stmt* Parser::parse_for(Offset start, bool is_async) {
    advance(); // for
    auto* s = node<For>(start, start);
    s->is_async = is_async;
    // The target parser has to stop before `in`, which is required separately below, rather than
    // read `x in xs` as a comparison.
    s->target = parse_star_targets();
    check_target(s->target, TargetUse::For);
    expect(TokenKind::KwIn, "invalid syntax");
    // Accepts a tuple without parentheses, as in `for x in a, b:`.
    s->iter = parse_star_expressions();
    s->body = parse_block("'for' statement", start);
    s->range.end = last_end_;
    if (at(TokenKind::KwElse)) {
        Offset else_start = tok().start;
        advance();
        s->orelse = parse_block("'else' statement", else_start, kWeightLaterBlock);
        s->range.end = last_end_;
    }
    return s;
}

// Pushes one item on with_items_, for both the parenthesized and the plain form; the caller owns
// the mark and takes the list.
void Parser::parse_with_item() {
    WithItem item;
    item.context_expr = parse_expression();
    if (accept(TokenKind::KwAs)) {
        Expr* target;
        if (at(TokenKind::Star)) {
            Offset star = tok().start;
            advance();
            target = parse_starred(star);
        } else {
            // Stops below the comparison level. In `with a as b in c:` the target is `b`, and the
            // check below rejects the `in`.
            target = parse_bitwise_or();
        }
        check_target(target, TargetUse::With);
        item.optional_vars = target;
        // The closing parenthesis is allowed for the parenthesized form. parse_block or the
        // parenthesized reader decides whether the token found really fits.
        if (!at(TokenKind::Comma) && !at(TokenKind::RPar) && !at(TokenKind::Colon)) fail_invalid_syntax();
    }
    with_items_.push(item);
}

// Tries to read the parentheses as enclosing the item list. True requires a colon right after the
// closing one. In `with (a, b) as c:` the next token is `as`, so the result is false and the
// parentheses belong to an expression. The tokens stay consumed on false; rewinding is up to the
// caller.
bool Parser::parse_parenthesized_with_items() {
    advance(); // (
    for (;;) {
        parse_with_item();
        if (!accept(TokenKind::Comma)) break;
        // Allows a trailing comma before the closing parenthesis.
        if (at(TokenKind::RPar)) break;
    }
    if (!accept(TokenKind::RPar)) return false;
    return at(TokenKind::Colon);
}

Stmt* Parser::parse_with(Offset start, bool is_async) {
    advance(); // with
    auto* s = node<With>(start, start);
    s->is_async = is_async;
    std::size_t mark = with_items_.mark();
    bool parsed = false;
    if (at(TokenKind::LPar)) {
        // `with (` is ambiguous until the matching parenthesis has been passed, so the state is
        // saved to allow a second reading.
        Checkpoint cp = save();
        try {
            parsed = parse_parenthesized_with_items();
        } catch (const ParseFailure&) {
            // A syntax error in the first reading proves nothing about the second. If that fails
            // too, its own error is the one reported.
            parsed = false;
        }
        // The retry takes its items from the same mark, so it relies on restore undoing the pushes
        // as well as the position.
        if (!parsed) restore(cp);
    }
    if (!parsed) {
        for (;;) {
            parse_with_item();
            // Unlike the parenthesized form, this one wants another item after a comma.
            if (!accept(TokenKind::Comma)) break;
        }
    }
    s->items = with_items_.take(arena_, mark);
    s->body = parse_block("'with' statement", start);
    s->range.end = last_end_;
    return s;
}

Stmt* Parser::parse_try() {
    Offset start = tok().start;
    advance();
    auto* s = node<Try>(start, start);
    s->body = parse_block("'try' statement", start);
    Offset end = last_end_;
    std::size_t mark = handlers_.mark();
    // Track which form has been used, so that mixing is caught at the first handler that differs
    // from the earlier ones.
    bool seen_plain = false;
    bool seen_star = false;
    while (at(TokenKind::KwExcept)) {
        ExceptHandler h;
        Offset kw = tok().start;
        advance();
        bool star = false;
        if (at(TokenKind::Star)) {
            star = true;
            advance();
        }
        // Runs before the flags are updated for this handler, so it compares with the earlier
        // handlers alone.
        if ((star && seen_plain) || (!star && seen_star)) {
            fail("cannot have both 'except' and 'except*' on the same 'try'", Range{kw, last_end_});
        }
        (star ? seen_star : seen_plain) = true;
        if (at(TokenKind::Colon)) {
            // A bare `except:` is accepted and leaves `type` unassigned, but `except*:` needs a
            // type.
            if (star) fail_here("expected one or more exception types");
        } else {
            Offset type_start = tok().start;
            Expr* type = parse_expression();
            if (at(TokenKind::Comma)) {
                // `except A, B:` catches either type.
                std::size_t emark = exprs_.mark();
                exprs_.push(type);
                while (accept(TokenKind::Comma)) {
                    // A trailing comma still makes a tuple: `except A,:` gives one element.
                    if (at(TokenKind::Colon) || at(TokenKind::KwAs)) break;
                    exprs_.push(parse_expression());
                }
                type = finish_tuple(emark, type_start, last_end_, false);
                // `except (A, B) as e:` does not come this way, because the parentheses make it a
                // single expression with no comma after it.
                if (at(TokenKind::KwAs)) {
                    fail("multiple exception types must be parenthesized when using 'as'", type->range);
                }
            }
            h.type = type;
            if (accept(TokenKind::KwAs)) {
                if (!at(TokenKind::Name)) fail_invalid_syntax();
                h.name = ident_here();
                // The name itself was valid, so `as e.x` gets a more precise message than the
                // missing colon would give.
                if (at(TokenKind::Dot) || at(TokenKind::LSqb) || at(TokenKind::LPar)) {
                    fail_here("cannot use except statement with this kind of target");
                }
            }
        }
        h.body = parse_block(star ? "'except*' statement" : "'except' statement", kw, kWeightHandlerBlock);
        end = last_end_;
        h.range = {kw, end};
        handlers_.push(h);
    }
    s->handlers = handlers_.take(arena_, mark);
    // One flag is enough for the whole statement, because mixed forms were rejected above.
    s->is_star = seen_star;
    if (at(TokenKind::KwElse)) {
        // `else` needs a handler before it, even if a `finally` follows.
        if (s->handlers.empty()) fail_here("expected 'except' or 'finally' block");
        Offset kw = tok().start;
        advance();
        s->else_start = kw;
        s->orelse = parse_block("'else' statement", kw, kWeightLaterBlock);
        end = last_end_;
    }
    if (at(TokenKind::KwFinally)) {
        Offset kw = tok().start;
        advance();
        s->finally_start = kw;
        s->finalbody = parse_block("'finally' statement", kw, kWeightLaterBlock);
        end = last_end_;
    }
    // `try` with a `finally` and no handlers is valid; with neither it is an error.
    if (s->handlers.empty() && s->finalbody.empty()) fail_here("expected 'except' or 'finally' block");
    s->range.end = end;
    return s;
}

// Collects the decorators and passes them to the definition parser, along with the position of the
// first `@`, where the node's range will start.
Stmt* Parser::parse_decorated() {
    Offset start = tok().start;
    std::size_t mark = exprs_.mark();
    DepthCharge charge(*this);
    // Charged once for the whole group, not per decorator, and held until the definition below has
    // been parsed.
    charge.add(kWeightDecorator);
    while (at(TokenKind::At)) {
        advance();
        exprs_.push(parse_named_expression());
        // A decorator must end its line; `@a def f(): pass` fails here.
        if (!accept(TokenKind::Newline)) fail_invalid_syntax();
    }
    // Taken before the definition is parsed, so the decorators are off exprs_ when the body starts
    // to use it.
    List<Expr*> decorators = exprs_.take(arena_, mark);
    // parse_function_def does not verify `def` after `async`, so the lookahead belongs here:
    // `async for` after a decorator must not get through.
    if (at(TokenKind::KwDef) || (at(TokenKind::KwAsync) && next_kind() == TokenKind::KwDef)) {
        return parse_function_def(start, decorators);
    }
    if (at(TokenKind::KwClass)) return parse_class_def(start, decorators);
    fail_invalid_syntax();
}

// The current token must be `async` or `def`, which the callers have checked. `start` may lie
// earlier, at the first decorator.
Stmt* Parser::parse_function_def(Offset start, List<Expr*> decorators) {
    auto* s = node<FunctionDef>(start, start);
    // Read before `async` is taken. Errors about a missing body name this line, not that of the
    // first decorator.
    s->keyword_start = tok().start;
    if (accept(TokenKind::KwAsync)) s->is_async = true;
    advance(); // def
    s->decorator_list = decorators;
    s->name = ident_here();
    if (at(TokenKind::LSqb)) s->type_params = parse_type_params();
    expect(TokenKind::LPar, "expected '('");
    // Leaves the closing parenthesis for the next line to require.
    s->args = parse_parameters(TokenKind::RPar, false);
    expect(TokenKind::RPar, "expected ')'");
    if (accept(TokenKind::RArrow)) s->returns = parse_expression();
    s->body = parse_block("function definition", s->keyword_start, kWeightLaterBlock);
    s->range.end = last_end_;
    return s;
}

// Expects `class` as the current token; as with functions, `start` may be that of the first
// decorator.
Stmt* Parser::parse_class_def(Offset start, List<Expr*> decorators) {
    auto* s = node<ClassDef>(start, start);
    s->keyword_start = tok().start;
    advance(); // class
    s->decorator_list = decorators;
    s->name = ident_here();
    if (at(TokenKind::LSqb)) s->type_params = parse_type_params();
    if (at(TokenKind::LPar)) {
        // The bases cost CPython what the arguments of a call that begins a
        // statement do.
        leading_primary_ = 1;
        // Reuses the argument parser with a null callee. The Call node merely carries the results:
        // its arguments become the bases, and its keywords are kept as they are.
        auto* call = static_cast<Call*>(parse_call(nullptr, tok().start));
        // Cleared before the body, so that the setting is confined to the bases.
        leading_primary_ = 0;
        s->bases = call->args;
        s->keywords = call->keywords;
    }
    s->body = parse_block("class definition", s->keyword_start, kWeightLaterBlock);
    s->range.end = last_end_;
    return s;
}

// Shared by functions, classes and type aliases. The current token must be `[`; the closing
// bracket is consumed too.
List<TypeParam*> Parser::parse_type_params() {
    Offset open = tok().start;
    advance(); // [
    // Checked before the loop, which would otherwise ask for a name and give a less helpful error.
    if (at(TokenKind::RSqb)) fail("Type parameter list cannot be empty", Range{open, tok().end});
    std::size_t mark = type_params_.mark();
    for (;;) {
        Offset start = tok().start;
        TypeParam* param;
        if (accept(TokenKind::Star)) {
            auto* p = node<TypeVarTuple>(start, start);
            p->name = ident_here();
            if (at(TokenKind::Colon)) fail_here("cannot use bound with TypeVarTuple");
            // The default of `*Ts` may itself be starred, as in `*Ts = *tuple[int]`, so it uses a
            // different expression parser from the other two kinds.
            if (accept(TokenKind::Equal)) p->default_value = parse_star_expression();
            param = p;
        } else if (accept(TokenKind::DoubleStar)) {
            auto* p = node<ParamSpec>(start, start);
            p->name = ident_here();
            if (at(TokenKind::Colon)) fail_here("cannot use bound with ParamSpec");
            if (accept(TokenKind::Equal)) p->default_value = parse_expression();
            param = p;
        } else {
            auto* p = node<TypeVar>(start, start);
            p->name = ident_here();
            // Bound and default are independent, but must come in this order: `T: int = bool` has
            // both.
            if (accept(TokenKind::Colon)) p->bound = parse_expression();
            if (accept(TokenKind::Equal)) p->default_value = parse_expression();
            param = p;
        }
        param->range.end = last_end_;
        type_params_.push(param);
        if (!accept(TokenKind::Comma)) break;
        // Allows a trailing comma, as in `[T,]`.
        if (at(TokenKind::RSqb)) break;
    }
    expect(TokenKind::RSqb, "expected ']'");
    return type_params_.take(arena_, mark);
}

// ---------------------------------------------------------------- match

Stmt* Parser::try_parse_match() {
    // `match` is a statement keyword only when a subject and `:` and a line
    // break follow; otherwise it is a name.
    if (!starts_expression(next_kind())) return nullptr;
    // Saved at `match` itself, so that after a restore the word can be read again as a name.
    Checkpoint cp = save();
    Offset start = tok().start;
    advance();
    Expr* subject = nullptr;
    try {
        // Lives inside the try block, so the subject's charge is gone before the cases are parsed.
        DepthCharge charge(*this);
        charge.add(kWeightMatchSubject);
        Offset sub_start = tok().start;
        Expr* first = parse_star_named_expression();
        if (at(TokenKind::Comma)) {
            std::size_t mark = exprs_.mark();
            exprs_.push(first);
            while (accept(TokenKind::Comma)) {
                // A trailing comma is enough for a tuple: `match a,:` has a subject of one
                // element.
                if (at(TokenKind::Colon)) break;
                exprs_.push(parse_star_named_expression());
            }
            subject = finish_tuple(mark, sub_start, last_end_, false);
        } else {
            // `match *a:` is invalid, while `match *a,:` took the tuple branch above. The failure
            // is caught just below and turns into the fallback.
            if (first->kind == ExprKind::Starred) fail("cannot use starred expression here", first->range);
            subject = first;
        }
    } catch (const ParseFailure&) {
        // Errors in the subject are not reported from here. In a case like `match = 1` or
        // `match.x` no subject exists, and the reading as a name must get its chance.
        subject = nullptr;
    }
    // The line break after the colon is needed too: in `match[a]: int = 3` the list `[a]` could be
    // a subject and a colon follows, but it is an annotated assignment.
    if (subject == nullptr || !at(TokenKind::Colon) || next_kind() != TokenKind::Newline) {
        restore(cp);
        return nullptr;
    }
    // From here on the statement is certainly a `match`, so errors are final and no longer lead to
    // a rewind.
    advance(); // :
    advance(); // NEWLINE
    if (!at(TokenKind::Indent)) {
        fail_here("expected an indented block after 'match' statement on line " + std::to_string(line_of(start)));
    }
    advance();
    DepthGuard guard(*this, kWeightMatch);
    auto* s = node<Match>(start, start);
    s->subject = subject;
    std::size_t mark = cases_.mark();
    // At least one case is required, because the keyword is checked before the loop condition.
    do {
        if (!at_soft_keyword("case")) {
            if (at(TokenKind::Indent)) fail_here("unexpected indent");
            fail_invalid_syntax();
        }
        MatchCase c;
        Offset kw = tok().start;
        advance();
        c.pattern = parse_case_patterns();
        if (accept(TokenKind::KwIf)) c.guard = parse_named_expression();
        c.body = parse_block("'case' statement", kw);
        // Read after parse_block, so the range covers the case body.
        c.range = {kw, last_end_};
        cases_.push(c);
    } while (!at(TokenKind::Dedent) && !at(TokenKind::EndMarker));
    if (at(TokenKind::EndMarker) && at_truncation()) fail_here("unexpected end of input");
    accept(TokenKind::Dedent);
    s->cases = cases_.take(arena_, mark);
    s->range.end = last_end_;
    return s;
}

// ---------------------------------------------------------------- simple


Stmt* Parser::parse_return() {
    Offset start = tok().start;
    advance();
    auto* s = node<Return>(start, start);
    // A bare `return` leaves `value` unassigned.
    if (!ends_simple_statement(kind())) {
        DepthCharge charge(*this);
        charge.add(kWeightReturnValue);
        // Accepts a tuple without parentheses, as in `return a, b`.
        s->value = parse_star_expressions();
    }
    s->range.end = last_end_;
    return s;
}

Stmt* Parser::parse_raise() {
    Offset start = tok().start;
    advance();
    auto* s = node<Raise>(start, start);
    // A bare `raise` leaves both fields unassigned. `from` is looked for after an exception, so
    // `raise from e` does not pass.
    if (!ends_simple_statement(kind())) {
        s->exc = parse_test(false);
        if (accept(TokenKind::KwFrom)) s->cause = parse_expression();
    }
    s->range.end = last_end_;
    return s;
}

Stmt* Parser::parse_global(bool nonlocal) {
    Offset start = tok().start;
    advance();
    // The names are read before the node is made, which lets both node types be created with their
    // final range.
    std::size_t mark = idents_.mark();
    for (;;) {
        idents_.push(ident_here());
        if (!accept(TokenKind::Comma)) break;
    }
    List<Ident> names = idents_.take(arena_, mark);
    if (nonlocal) {
        auto* s = node<Nonlocal>(start, last_end_);
        s->names = names;
        return s;
    }
    auto* s = node<Global>(start, last_end_);
    s->names = names;
    return s;
}

Stmt* Parser::parse_del() {
    Offset start = tok().start;
    advance();
    std::size_t mark = exprs_.mark();
    DepthCharge charge(*this);
    // Charged once and held for the whole target list.
    charge.add(kWeightDeleteTarget);
    for (;;) {
        Expr* target;
        leading_primary_ = 1; // a target's brackets cost what an expression statement's do
        if (at(TokenKind::Star)) {
            Offset star = tok().start;
            advance();
            target = parse_starred(star);
        } else {
            // Stops below the comparison level, so `del a < b` is rejected at the `<` after the
            // loop.
            target = parse_bitwise_or();
        }
        leading_primary_ = 0;
        exprs_.push(target);
        if (!accept(TokenKind::Comma)) break;
        // Allows a trailing comma: `del a,` has one target.
        if (ends_simple_statement(kind())) break;
    }
    if (!ends_simple_statement(kind())) fail_invalid_syntax();
    auto* s = node<Delete>(start, last_end_);
    s->targets = exprs_.take(arena_, mark);
    // Targets are checked after the whole list has been read, so a malformed list is reported
    // before a target that cannot be deleted.
    for (Expr* t : s->targets) check_target(t, TargetUse::Delete);
    return s;
}

Stmt* Parser::parse_assert() {
    Offset start = tok().start;
    advance();
    auto* s = node<Assert>(start, start);
    s->test = parse_test(false);
    // The message is optional, and `msg` stays unassigned without it.
    if (accept(TokenKind::Comma)) s->msg = parse_expression();
    s->range.end = last_end_;
    return s;
}

// Returns the whole path as one slice of the source instead of joining its parts. For `a.b.c` at
// offset 7 the end becomes 12, giving substr(7, 5) and the range 7 to 12.
Ident Parser::parse_dotted_name() {
    Ident first = ident_here();
    Offset end = first.range.end;
    while (at(TokenKind::Dot) && next_kind() == TokenKind::Name) {
        advance();
        end = tok().end;
        advance();
    }
    // A dot with no name after it, as in `import a.`; the dot is consumed so that the error falls
    // on what follows.
    if (at(TokenKind::Dot)) {
        advance();
        fail_invalid_syntax();
    }
    return Ident{source_.substr(first.range.start, end - first.range.start), Range{first.range.start, end}};
}

Stmt* Parser::parse_import() {
    Offset start = tok().start;
    advance();
    std::size_t mark = aliases_.mark();
    for (;;) {
        Alias a;
        a.name = parse_dotted_name();
        if (accept(TokenKind::KwAs)) a.asname = ident_here();
        // Covers the `as` name too, since last_end_ has moved past it; without one it ends with
        // the dotted name.
        a.range = {a.name.range.start, last_end_};
        aliases_.push(a);
        if (!accept(TokenKind::Comma)) break;
    }
    auto* s = node<Import>(start, last_end_);
    s->names = aliases_.take(arena_, mark);
    return s;
}

Stmt* Parser::parse_from_import() {
    Offset start = tok().start;
    advance();
    auto* s = node<ImportFrom>(start, start);
    // The tokenizer joins three dots into one token, so both kinds are counted. `from ....a import
    // b` gives 3 + 1, level 4.
    for (;;) {
        if (accept(TokenKind::Dot)) {
            s->level += 1;
        } else if (accept(TokenKind::Ellipsis)) {
            s->level += 3;
        } else {
            break;
        }
    }
    if (!at(TokenKind::KwImport)) s->module = parse_dotted_name();
    // `from . import x` needs no module, because level is 1; `from import x` has neither and
    // fails.
    if (s->level == 0 && !s->module.present()) fail_invalid_syntax();
    expect(TokenKind::KwImport, "invalid syntax");
    std::size_t mark = aliases_.mark();
    // The star is stored as an alias with its own text as the name. It stands alone, as this
    // branch reads no further names.
    if (at(TokenKind::Star)) {
        Alias a;
        a.name = Ident{text(tok()), tok_range()};
        a.range = tok_range();
        advance();
        aliases_.push(a);
    } else {
        bool parens = accept(TokenKind::LPar);
        for (;;) {
            Alias a;
            a.name = ident_here();
            if (accept(TokenKind::KwAs)) a.asname = ident_here();
            a.range = {a.name.range.start, last_end_};
            aliases_.push(a);
            if (!at(TokenKind::Comma)) break;
            advance();
            // Inside parentheses a trailing comma is fine: `(a, b,)` stops here with two aliases.
            if (parens && at(TokenKind::RPar)) break;
            // The comma has been consumed by now, so the reported range runs from the last alias
            // through the comma.
            if (!parens && ends_simple_statement(kind())) {
                fail("trailing comma not allowed without surrounding parentheses", Range{a.range.start, last_end_});
            }
        }
        if (parens) expect(TokenKind::RPar, "invalid syntax");
    }
    s->names = aliases_.take(arena_, mark);
    s->range.end = last_end_;
    return s;
}

// parse_name_statement has already seen `type`, a name and then `=` or `[`, so the first steps
// here cannot meet an unexpected token.
Stmt* Parser::parse_type_alias() {
    Offset start = tok().start;
    advance(); // type
    auto* s = node<TypeAlias>(start, start);
    Ident name = ident_here();
    // The alias name is an assignment target, so it becomes a Name node with a Store context
    // instead of a bare identifier.
    auto* n = node<Name>(name.range.start, name.range.end);
    n->id = name.name;
    n->ctx = ExprContext::Store;
    s->name = n;
    if (at(TokenKind::LSqb)) s->type_params = parse_type_params();
    expect(TokenKind::Equal, "invalid syntax");
    s->value = parse_expression();
    s->range.end = last_end_;
    return s;
}

// Reads an expression first and lets the next token decide what it was: `=` makes an assignment,
// `:` an annotation, an operator such as `+=` an augmented assignment, and anything else leaves a
// plain expression statement.
Stmt* Parser::parse_expression_statement() {
    Offset start = tok().start;
    leading_primary_ = 1;
    Expr* first = at(TokenKind::KwYield) ? parse_yield() : parse_star_expressions();
    // Reset before the right-hand side is read, so that the setting covers the leading expression
    // alone.
    leading_primary_ = 0;
    Operator op{};
    if (at(TokenKind::Equal)) {
        advance();
        // Until the next token is seen, this may be the value or a further target: in `a = b = 1`
        // it is `b`.
        Expr* rhs = parse_assigned_value(kWeightAssignedValue, true);
        if (!at(TokenKind::Equal)) [[likely]] {
            // One target, the common case: the node and its one-element
            // list of targets are allocated together. A lone target that
            // cannot be assigned was more likely meant as a comparison.
            if (looks_like_comparison(first)) {
                fail("cannot assign to " + std::string(describe(first)) +
                         " here. Maybe you meant '==' instead of '='?",
                     first->range);
            }
            check_target(first, TargetUse::Assign);
            struct AssignAndTarget {
                Assign assign;
                Expr* target;
            };
            // A single allocation replaces a node plus a separate array. The targets list points
            // into the same object, so the two share one lifetime.
            auto* both = arena_.make<AssignAndTarget>();
            Assign* s = &both->assign;
            // node<> is bypassed here, so kind and range must be set by hand.
            s->kind = Assign::kKind;
            s->range = {start, last_end_};
            both->target = first;
            s->targets = List<Expr*>{&both->target, 1};
            s->value = rhs;
            return s;
        }
        // `a = b = value`: every target is checked once all are read.
        std::size_t mark = exprs_.mark();
        // For `a = b = 1` the stack becomes a, b, 1. The last entry is the value, and the ones
        // before it are targets.
        exprs_.push(first);
        exprs_.push(rhs);
        while (accept(TokenKind::Equal)) exprs_.push(parse_assigned_value(kWeightAssignedValue, true));
        Expr* value = exprs_.back();
        // The bound `i + 1 < size` leaves out the last entry, which is the value and need not be
        // assignable.
        for (std::size_t i = mark; i + 1 < exprs_.size(); ++i) check_target(exprs_[i], TargetUse::Assign);
        // Drops the value, already held in a local, so that take returns just the targets.
        exprs_.reset(exprs_.size() - 1);
        auto* s = node<Assign>(start, last_end_);
        s->targets = exprs_.take(arena_, mark);
        s->value = value;
        return s;
    }
    if (at(TokenKind::Colon)) {
        // Tuples and lists get their own wording before the general test, which would reject them
        // as well.
        if (first->kind == ExprKind::Tuple) {
            fail("only single target (not tuple) can be annotated", first->range);
        }
        if (first->kind == ExprKind::List) fail("only single target (not list) can be annotated", first->range);
        if (first->kind != ExprKind::Name && first->kind != ExprKind::Attribute &&
            first->kind != ExprKind::Subscript) {
            fail("illegal target for annotation", first->range);
        }
        advance();
        auto* s = node<AnnAssign>(start, start);
        s->annotation = parse_expression();
        // The value is optional: `x: int` declares without assigning.
        if (accept(TokenKind::Equal)) s->value = parse_assigned_value(kWeightAnnotatedValue);
        // The kinds that can be stored to were established above, so the context is set directly,
        // without check_target.
        set_context(first, ExprContext::Store);
        s->target = first;
        // Tells `x: int` from `(x): int`. In the second the statement starts at the parenthesis
        // and the name one character later, so it is not simple.
        s->simple = first->kind == ExprKind::Name && first->range.start == start;
        s->range.end = last_end_;
        return s;
    }
    // Fills `op` as a side effect when it returns true: `+=` sets Operator::Add.
    if (is_augassign(kind(), op)) {
        if (first->kind != ExprKind::Name && first->kind != ExprKind::Attribute &&
            first->kind != ExprKind::Subscript) {
            fail("'" + std::string(describe(first)) + "' is an illegal expression for augmented assignment",
                 first->range);
        }
        advance();
        auto* s = node<AugAssign>(start, start);
        // The target is marked Store, although an augmented assignment also reads it.
        set_context(first, ExprContext::Store);
        s->target = first;
        s->op = op;
        s->value = parse_assigned_value(kWeightAssignedValue);
        s->range.end = last_end_;
        return s;
    }
    // No assignment token followed, so the expression stands alone. If something else does follow,
    // finish_simple_statements rejects it.
    auto* s = node<ExprStmt>(start, last_end_);
    s->value = first;
    return s;
}

} // namespace kel::py::detail
