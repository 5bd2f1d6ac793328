/*
 * Turns source text into a syntax tree, or into one reported error. parse_module has the text
 * tokenized, runs a Parser over the tokens, and catches the ParseFailure that the fail functions
 * throw, so a result holds either a tree or an error with an empty module. Tree nodes are placed
 * in the result's arena, while half-built lists sit on scratch stacks whose storage a ParseBuffers
 * lends from one parse to the next. Assignment, loop, delete and walrus targets are first parsed
 * as ordinary expressions, then checked and marked for storing or deleting. The buffers must not
 * be shared by two parses running at once, since the stacks and the token storage are borrowed by
 * reference or swapped out.
 */
#include "python/syntax/parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "python/syntax/line_map.h"
#include "python/syntax/parser_depth.h"
#include "python/syntax/parser_impl.h"
#include "python/syntax/tokenizer.h"

namespace kel::py {

namespace detail {

// Borrows the caller's token vector and appends end markers to it. original_size_ is read in the
// initializer list, before any of them is added, so the destructor can take them off again.
Parser::Parser(std::string_view source, std::vector<Token>& tokens, Arena& arena, bool truncated,
               ParserSpares& spares)
    : source_(source), ascii_end_(ascii_prefix(source)), tokens_(tokens), original_size_(tokens.size()),
      arena_(arena), exprs_(spares.exprs), stmts_(spares.stmts), keywords_(spares.keywords), args_(spares.args),
      comps_(spares.comps), dict_items_(spares.dict_items), patterns_(spares.patterns), idents_(spares.idents),
      cmpops_(spares.cmpops), ranges_(spares.ranges), with_items_(spares.with_items),
      type_params_(spares.type_params), aliases_(spares.aliases), handlers_(spares.handlers),
      clauses_(spares.clauses), cases_(spares.cases) {
    Offset end = static_cast<Offset>(source.size());
    if (truncated) {
        // The tokenizer stopped at an error: reaching the end marker put
        // where it stopped reports the tokenizer's error.
        end = tokens.empty() ? 0 : tokens.back().end;
        // Kept as an index because the push_back calls below may move the vector; it becomes a
        // pointer only once the vector has stopped growing.
        truncated_at_ = static_cast<std::uint32_t>(tokens.size());
        tokens.push_back(Token{TokenKind::EndMarker, end, end});
    } else if (tokens.empty() || tokens.back().kind != TokenKind::EndMarker) {
        tokens.push_back(Token{TokenKind::EndMarker, end, end});
    }
    // Padding, so that looking a few tokens ahead never leaves the vector.
    for (int i = 0; i < 4; ++i) tokens.push_back(Token{TokenKind::EndMarker, end, end});
    // Taken after the last push_back: growing the vector later would leave these pointers
    // dangling.
    toks_ = tokens.data();
    // Points at the real end marker, not the padding. With 9 tokens and an added marker the padded
    // size is 14, so last_ is index 9 and indexes 10 to 13 are padding.
    last_ = toks_ + (tokens.size() - 5);
    if (truncated_at_ != UINT32_MAX) truncated_ = toks_ + truncated_at_;
    cur_ = toks_;
    while (is_trivia(cur_->kind)) ++cur_;
    // Scratch capacity for the common shapes; the stacks grow when needed.
    exprs_.reserve(256);
    stmts_.reserve(256);
}

// Shrinking does not reallocate, so the caller gets back the same storage with only the
// tokenizer's tokens in it.
Parser::~Parser() { tokens_.resize(original_size_); }

Module Parser::parse_file() {
    Module module;
    // Statements pushed above this mark belong to the module; take moves that stretch into the
    // arena as the body.
    std::size_t mark = stmts_.mark();
    while (!at(TokenKind::EndMarker)) parse_statement();
    module.body = stmts_.take(arena_, mark);
    // The walk over the finished tree costs time, so it is made only when measure_tree_ was set
    // during parsing.
    if (measure_tree_) [[unlikely]] {
        if (const Expr* deep = expression_too_deep(module, kMaxTreeDepth)) fail(kTooDeep, deep->range);
    }
    return module;
}

// ---------------------------------------------------------------- errors

void Parser::fail(std::string_view message, Range range) const {
    // The token index travels with the error so that parse_module can tell a failure at the
    // tokenizer's stopping point from an earlier one.
    throw ParseFailure{std::string(message), range, index()};
}

void Parser::fail_here(std::string_view message) const { fail(message, tok_range()); }

void Parser::fail_expected_expression() const { fail("Expected an expression", tok_range()); }

void Parser::fail_invalid_syntax() const { fail("invalid syntax", tok_range()); }

// The result points either into the source or into the arena, so it stays valid only as long as
// both do.
std::string_view Parser::normalized_name(std::string_view raw) {
    // Non-ASCII identifiers are compared in NFKC form, as Python does.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    // If ICU reports a failure, here or after normalizing, the name is used as written instead of
    // failing the parse.
    if (U_FAILURE(status)) return raw;
    icu::UnicodeString normalized =
        nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<std::int32_t>(raw.size()))), status);
    if (U_FAILURE(status)) return raw;
    std::string utf8;
    normalized.toUTF8String(utf8);
    // A name already in normal form needs no copy and uses no arena space.
    if (utf8 == raw) return raw;
    // utf8 is a local string, so its bytes must move to the arena before a view of them is
    // returned. Characters need no alignment beyond 1.
    char* copy = static_cast<char*>(arena_.allocate(utf8.size(), 1));
    std::memcpy(copy, utf8.data(), utf8.size());
    return std::string_view(copy, utf8.size());
}

// Builds a whole line index for a single lookup, so the cost grows with the source length;
// unsuited to a call per token.
std::size_t Parser::line_of(Offset offset) const { return LineMap(source_).line_of(offset); }

// Like parse_name, kept free of calls on its common path.
Ident Parser::ident_here() {
    // A name inside an ASCII run needs no normalizing, so its text is a plain slice of the source.
    // Other tokens, including those that are not names, go to ident_here_slow.
    const Token& t = tok();
    if (t.kind != TokenKind::Name || !in_ascii_run(t)) [[unlikely]]
        return ident_here_slow();
    Ident id{std::string_view(source_.data() + t.start, t.end - t.start), Range{t.start, t.end}};
    advance_token();
    return id;
}

// Handles what ident_here passes on: it rejects a token that is not a name and gets the text
// through name_text.
Ident Parser::ident_here_slow() {
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    Ident id{name_text(tok()), tok_range()};
    advance();
    return id;
}

// Records the cursor, the nesting state and the height of the scratch stacks, for a trial parse
// that restore can undo. aliases_, handlers_, clauses_ and cases_ are not recorded, so anything
// pushed there in between stays. The values are positional and must follow the order of
// Checkpoint's members.
Parser::Checkpoint Parser::save() const {
    return Checkpoint{cur_,
                      last_end_,
                      depth_,
                      open_brackets_,
                      leading_primary_,
                      exprs_.mark(),
                      stmts_.mark(),
                      keywords_.mark(),
                      args_.mark(),
                      comps_.mark(),
                      dict_items_.mark(),
                      patterns_.mark(),
                      idents_.mark(),
                      cmpops_.mark(),
                      ranges_.mark(),
                      with_items_.mark(),
                      type_params_.mark()};
}

// Puts back exactly what save recorded. Nodes already allocated in the arena are not given back;
// they simply go unused.
void Parser::restore(const Checkpoint& cp) {
    cur_ = cp.pos;
    last_end_ = cp.last_end;
    depth_ = cp.depth;
    open_brackets_ = cp.open_brackets;
    leading_primary_ = cp.leading_primary;
    exprs_.reset(cp.exprs);
    stmts_.reset(cp.stmts);
    keywords_.reset(cp.keywords);
    args_.reset(cp.args);
    comps_.reset(cp.comps);
    dict_items_.reset(cp.dict_items);
    patterns_.reset(cp.patterns);
    idents_.reset(cp.idents);
    cmpops_.reset(cp.cmpops);
    ranges_.reset(cp.ranges);
    with_items_.reset(cp.with_items);
    type_params_.reset(cp.type_params);
}

// ---------------------------------------------------------------- targets

std::string_view describe(const Expr* e) {
    // The words are for error messages such as "cannot assign to function call". The switch has no
    // default; the return after it covers a kind without a case.
    switch (e->kind) {
    case ExprKind::Attribute: return "attribute";
    case ExprKind::Subscript: return "subscript";
    case ExprKind::Starred: return "starred";
    case ExprKind::Name: return "name";
    case ExprKind::List: return "list";
    case ExprKind::Tuple: return "tuple";
    case ExprKind::Lambda: return "lambda";
    case ExprKind::Call: return "function call";
    case ExprKind::BoolOp:
    case ExprKind::BinOp:
    case ExprKind::UnaryOp: return "expression";
    case ExprKind::GeneratorExp: return "generator expression";
    case ExprKind::Yield:
    case ExprKind::YieldFrom: return "yield expression";
    case ExprKind::Await: return "await expression";
    case ExprKind::ListComp: return "list comprehension";
    case ExprKind::SetComp: return "set comprehension";
    case ExprKind::DictComp: return "dict comprehension";
    case ExprKind::Dict: return "dict literal";
    case ExprKind::Set: return "set display";
    case ExprKind::JoinedStr:
    case ExprKind::FormattedValue: return "f-string expression";
    case ExprKind::TemplateStr:
    case ExprKind::Interpolation: return "t-string expression";
    case ExprKind::Constant:
        switch (static_cast<const Constant*>(e)->value_kind) {
        case ConstantKind::None: return "None";
        case ConstantKind::True: return "True";
        case ConstantKind::False: return "False";
        case ConstantKind::Ellipsis: return "ellipsis";
        case ConstantKind::Int:
        case ConstantKind::Float:
        case ConstantKind::Complex:
        case ConstantKind::Str:
        case ConstantKind::Bytes: return "literal";
        }
        return "literal";
    case ExprKind::Compare: return "comparison";
    case ExprKind::IfExp: return "conditional expression";
    case ExprKind::NamedExpr: return "named expression";
    case ExprKind::Slice: return "slice";
    }
    return "expression";
}

namespace {

// The first part of `e` that cannot be a target, or nullptr when all of it
// can.
const Expr* invalid_target(const Expr* e, TargetUse use) {
    // Searches depth first and left to right, so the error lands on the innermost offending part:
    // for `a, 1, f() = x` it returns the constant 1, not the tuple.
    switch (e->kind) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript: return nullptr;
    case ExprKind::Tuple:
        for (const Expr* elt : static_cast<const Tuple*>(e)->elts) {
            if (const Expr* bad = invalid_target(elt, use)) return bad;
        }
        return nullptr;
    case ExprKind::List:
        for (const Expr* elt : static_cast<const ListExpr*>(e)->elts) {
            if (const Expr* bad = invalid_target(elt, use)) return bad;
        }
        return nullptr;
    case ExprKind::Starred:
        // A star is allowed when storing but not when deleting, so `del *a` reports the starred
        // expression itself.
        if (use == TargetUse::Delete) return e;
        return invalid_target(static_cast<const Starred*>(e)->value, use);
    case ExprKind::Compare:
        // `for a in b` reaches here as the comparison `a in b` when the
        // target was parsed as an expression.
        if (use == TargetUse::For) {
            const auto* c = static_cast<const Compare*>(e);
            // Only the first operator counts. `for f() in b` checks `f()` and blames the call,
            // whereas `a < b in c` is rejected as a whole comparison.
            if (c->ops[0] == CmpOperator::In) return invalid_target(c->left, use);
        }
        return e;
    default: return e;
    }
}

} // namespace

// Either throws or leaves the target marked with its context; a rejected target is left unchanged.
void Parser::check_compound_target(Expr* target, TargetUse use) {
    // `:=` accepts a bare name only, so tuples, attributes and subscripts that other uses allow
    // are refused here.
    if (use == TargetUse::Walrus) {
        if (target->kind != ExprKind::Name) {
            fail("cannot use assignment expressions with " + std::string(describe(target)), target->range);
        }
        set_context(target, ExprContext::Store);
        return;
    }
    if (const Expr* bad = invalid_target(target, use)) {
        if (use == TargetUse::Delete) fail("cannot delete " + std::string(describe(bad)), bad->range);
        // A yield has its own wording for plain assignment; in the other storing uses it falls
        // through to the general message.
        if (bad->kind == ExprKind::Yield || bad->kind == ExprKind::YieldFrom) {
            if (use == TargetUse::Assign) fail("assignment to yield expression not possible", bad->range);
        }
        fail("cannot assign to " + std::string(describe(bad)), bad->range);
    }
    set_context(target, use == TargetUse::Delete ? ExprContext::Del : ExprContext::Store);
}

// Goes down through lists, tuples and stars, but not into the value of an attribute or subscript.
// In `a.b, *c = x` the tuple, `a.b`, the star and `c` are marked, while `a` is still only read.
void Parser::set_context(Expr* target, ExprContext ctx) {
    switch (target->kind) {
    case ExprKind::Name: static_cast<Name*>(target)->ctx = ctx; return;
    case ExprKind::Attribute: static_cast<Attribute*>(target)->ctx = ctx; return;
    case ExprKind::Subscript: static_cast<Subscript*>(target)->ctx = ctx; return;
    case ExprKind::Starred: {
        auto* s = static_cast<Starred*>(target);
        s->ctx = ctx;
        set_context(s->value, ctx);
        return;
    }
    case ExprKind::List: {
        auto* l = static_cast<ListExpr*>(target);
        l->ctx = ctx;
        for (Expr* elt : l->elts) set_context(elt, ctx);
        return;
    }
    case ExprKind::Tuple: {
        auto* t = static_cast<Tuple*>(target);
        t->ctx = ctx;
        for (Expr* elt : t->elts) set_context(elt, ctx);
        return;
    }
    default: return;
    }
}

} // namespace detail

// Constructor and destructor are defined where ParserSpares is a complete type, as unique_ptr
// needs in order to create and delete it.
ParseBuffers::ParseBuffers() : spares_(std::make_unique<detail::ParserSpares>()) {}
ParseBuffers::~ParseBuffers() = default;

namespace {

// Calls `visit` with each scratch stack's spare storage.
template <class Visit>
void for_each_stack(detail::ParserSpares& s, Visit visit) {
    // A new scratch stack must be listed here too, or clear would not free it and retained_bytes
    // would not count it.
    visit(s.exprs), visit(s.stmts), visit(s.keywords), visit(s.args), visit(s.comps), visit(s.dict_items);
    visit(s.patterns), visit(s.idents), visit(s.cmpops), visit(s.ranges), visit(s.with_items);
    visit(s.type_params), visit(s.aliases), visit(s.handlers), visit(s.clauses), visit(s.cases);
}

} // namespace

// Leaves the caller's vector empty in either case. Storage over the limit is freed on return;
// otherwise it replaces the spare, and the old spare is freed instead.
void ParseBuffers::keep_tokens(std::vector<Token>& tokens) {
    std::vector<Token> taken;
    taken.swap(tokens);
    // Measured by capacity, since a short list may still hold a large allocation.
    if (taken.capacity() * sizeof(Token) > kKeptTokenBytes) return;
    taken.clear();
    spares_->tokens.swap(taken);
}

// Swapping with an empty temporary frees the memory, which a vector's clear would keep.
void ParseBuffers::clear() {
    std::vector<Token>().swap(spares_->tokens);
    spares_->arena.clear();
    for_each_stack(*spares_, [](auto& stack) { std::remove_reference_t<decltype(stack)>().swap(stack); });
}

std::size_t ParseBuffers::retained_bytes() const {
    std::size_t bytes = spares_->arena.capacity() + spares_->tokens.capacity() * sizeof(Token);
    // stack[0] appears only inside sizeof and is never evaluated, so an empty stack is fine.
    for_each_stack(*spares_, [&](const auto& stack) { bytes += stack.capacity() * sizeof(stack[0]); });
    return bytes;
}

ParseResult parse_module(std::string_view text) {
    ParseBuffers buffers;
    ParseResult result = parse_module(text, buffers);
    // The arena must not hand its block to buffers that are about to go.
    result.arena->forget_spare();
    return result;
}

ParseResult parse_module(std::string_view text, ParseBuffers& buffers) {
    ParseResult result;
    // Offsets are 32-bit, so texts close to that limit are refused before tokenizing. The result
    // still gets an arena, because the overload above calls forget_spare on it without checking.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max() - 16) {
        result.arena = std::make_unique<Arena>();
        result.errors.push_back(SyntaxError{"source file too large", Range{0, 0}});
        return result;
    }
    // Trees take about 4.6 bytes per byte of source (measured on the standard
    // library), so one block usually holds the whole tree.
    std::size_t first_block = std::clamp<std::size_t>(text.size() * 5, 4096, std::size_t{64} << 20);
    // A 1,000-byte text asks for 5,000 bytes, a 100-byte one is raised to 4,096, and very large
    // ones stop at 64 MiB.
    result.arena = std::make_unique<Arena>(first_block, &buffers.spares_->arena);

    TokenizeResult lexed;
    // Lends the spare token storage to the tokenizer. It leaves with the result and returns to the
    // buffers only through keep_tokens.
    lexed.tokens.swap(buffers.spares_->tokens);
    tokenize_into(text, lexed);
    result.tokens = std::move(lexed.tokens);
    bool lex_failed = !lexed.errors.empty();
    {
        // The inner scope ends the parser before the return, so its added end markers are gone
        // from result.tokens by then.
        detail::Parser parser(text, result.tokens, *result.arena, lex_failed, *buffers.spares_);
        try {
            result.module = parser.parse_file();
            // The tokens before the tokenizer's error may parse cleanly; that partial tree is
            // dropped and the error reported.
            if (lex_failed) {
                result.module = Module{};
                result.errors.push_back(lexed.errors.front());
            }
        } catch (const detail::ParseFailure& failure) {
            result.module = Module{};
            // The earlier problem wins. If the tokenizer stopped after 7 tokens, the added marker
            // is index 7: a failure at token 3 is reported as the parser's own, one at 7 or later
            // as the tokenizer's.
            if (lex_failed && failure.token >= parser.truncated_at()) {
                result.errors.push_back(lexed.errors.front());
            } else {
                result.errors.push_back(SyntaxError{failure.message, failure.range});
            }
        }
    }
    return result;
}

} // namespace kel::py
