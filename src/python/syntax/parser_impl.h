// Internals of the recursive-descent parser, shared by the parser_*.cpp
// files. Not part of the library's interface.
//
// The parser reads the significant tokens (comments and non-logical
// newlines removed) with a cursor. The first syntax error is thrown as a
// ParseFailure and caught at the top; a few constructs that need more than
// one token of lookahead (match statements, parenthesized with-items) are
// tried speculatively and rolled back with a Checkpoint when they fail.
//
// Lists are built on scratch stacks: a builder notes the stack's size,
// pushes its elements, then moves them into the arena and pops them. Nested
// builders share the stacks, so building a tree allocates only arena blocks.
//
// Depth is bounded twice, as CPython bounds it. `depth_` measures the
// parser's own recursion (nested operators, lambdas, brackets, blocks, elif
// clauses) against CPython's parser stack; the height of the tree, counted
// in the levels of CPython's own tree (where a keyword argument, a
// comprehension clause and a parameter list are levels of their own), is
// bounded as CPython bounds it when it builds its tree. A long
// left-associative chain is a loop here, not recursion, but each link is a
// level of the tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_scan.h"
#include "python/syntax/arena.h"
#include "python/syntax/ast.h"
#include "python/syntax/token.h"

namespace kel::py::detail {

// Tokens that can begin an expression (a starred one included).
bool starts_expression(TokenKind k);

// Budget for nesting. Each nested construct spends what CPython 3.13's
// parser spends of its stack on it, measured from the limits CPython puts on
// each: in an expression statement 5,969 nested unary operators, `not`s or
// conditional expressions, 2,984 `**` or lambdas, 5,962 elif clauses after
// an if. A bracket costs CPython less (the first weight) in the primary that
// begins an expression statement or the value of an assignment, when no
// other bracket is open around it, than elsewhere (the second).
inline constexpr int kNestingBudget = 5969;
struct BracketWeight {
    int outermost;
    int nested;
};
inline constexpr BracketWeight kWeightGroup{9, 28};    // ( ... )
inline constexpr BracketWeight kWeightDisplay{10, 29}; // [ ... ] and { ... }
inline constexpr BracketWeight kWeightTrailer{5, 24};  // call arguments, subscripts
inline constexpr BracketWeight kWeightField{14, 33};   // an f-string replacement field
inline constexpr int kWeightTupleRest = 2;   // elements after the first comma of ( ... , ... )
inline constexpr int kWeightKeyword = 3;     // the first argument when starred or a keyword's value
inline constexpr int kWeightLaterArgument = 4; // call arguments after the first
inline constexpr int kWeightDisplayRest = 1; // elements after the first of [ ... ] and { ... }
inline constexpr int kWeightSubscriptRest = 3; // elements after the first comma of a subscript
inline constexpr int kWeightBoolOperand = 2; // operands after the first of `and` and `or`
inline constexpr int kWeightComparator = 3;  // operands after a comparison operator
inline constexpr int kWeightPattern = 10;    // a bracketed pattern
inline constexpr int kWeightBlock = 6;       // an indented block: if, while, for, with, try
inline constexpr int kWeightLaterBlock = 7;  // else, finally, def and class blocks
inline constexpr int kWeightHandlerBlock = 8; // except blocks
inline constexpr int kWeightMatch = 2;       // the cases of a match (each block: kWeightBlock)
inline constexpr int kWeightSimpleSuite = 3; // simple statements after a compound one's colon
inline constexpr int kWeightElif = 1;        // each elif clause of an if
inline constexpr int kWeightLambda = 2;
inline constexpr int kWeightPower = 2;
inline constexpr int kWeightOperator = 1;    // unary operators, not, conditional else
// The expressions of a few statements, against an expression statement's.
inline constexpr int kWeightAssignedValue = 2;  // after `=` or an augmented `op=`
inline constexpr int kWeightAnnotatedValue = 3; // after `name: T =`
inline constexpr int kWeightReturnValue = 1;
inline constexpr int kWeightYieldValue = 2;
inline constexpr int kWeightDecorator = 2;
inline constexpr int kWeightLaterStatement = 2; // after a `;`
inline constexpr int kWeightParameterDefault = 5;
inline constexpr int kWeightParameterAnnotation = 6;
inline constexpr int kWeightLambdaDefault = 6;
// A comprehension's iterable, against its element: in a display, in a
// parenthesized generator, in a generator that is a call's argument.
inline constexpr int kWeightComprehensionIterable = -2;
inline constexpr int kWeightGeneratorIterable = -1;
inline constexpr int kWeightCallGeneratorIterable = 1;
inline constexpr int kWeightTest = -1;          // the test of if, elif, while, assert; raise
inline constexpr int kWeightMatchSubject = 1;
inline constexpr int kWeightDeleteTarget = 1;

// The deepest tree CPython 3.13 builds, in its levels with the module as
// level 1 (its limit of 10,000 less the three levels ast.parse runs at).
// An expression lies at least two levels down (the module, a statement), so
// no expression is taller than kMaxHeight. Trees with an expression taller
// than kTallExpression are measured whole once parsed: statements and elif
// clauses below kMaxTreeDepth - kTallExpression levels make no tree too deep.
inline constexpr int kMaxTreeDepth = 9997;
inline constexpr int kMaxHeight = kMaxTreeDepth - 2;
inline constexpr int kTallExpression = 3000;

inline constexpr std::string_view kTooDeep = "too many nested expressions";

// What moving past a token does: the end marker stays put, line breaks and
// indentation changes do not count as the end of a construct.
inline constexpr std::uint8_t kAdvanceToken = 0;
inline constexpr std::uint8_t kAdvanceLayout = 1;
inline constexpr std::uint8_t kAdvanceEnd = 2;

struct AdvanceClasses {
    std::uint8_t of[256] = {};
    constexpr AdvanceClasses() {
        of[static_cast<std::uint8_t>(TokenKind::Newline)] = kAdvanceLayout;
        of[static_cast<std::uint8_t>(TokenKind::Indent)] = kAdvanceLayout;
        of[static_cast<std::uint8_t>(TokenKind::Dedent)] = kAdvanceLayout;
        of[static_cast<std::uint8_t>(TokenKind::EndMarker)] = kAdvanceEnd;
    }
    constexpr std::uint8_t operator[](std::uint8_t k) const { return of[k]; }
};
inline constexpr AdvanceClasses kAdvanceClass{};

// A set of token kinds, tested with one load.
struct KindSet {
    bool has[256] = {};
    constexpr KindSet(std::initializer_list<TokenKind> kinds) {
        for (TokenKind k : kinds) has[static_cast<std::uint8_t>(k)] = true;
    }
    constexpr bool operator[](TokenKind k) const { return has[static_cast<std::uint8_t>(k)]; }
    constexpr KindSet operator|(const KindSet& other) const {
        KindSet both{};
        for (int i = 0; i < 256; ++i) both.has[i] = has[i] || other.has[i];
        return both;
    }
};

// Tokens that begin a primary (an atom and its trailers) by themselves.
inline constexpr KindSet kStartsPrimary{
    TokenKind::Name,   TokenKind::Number, TokenKind::String, TokenKind::FStringStart, TokenKind::TStringStart,
    TokenKind::LPar,   TokenKind::LSqb,   TokenKind::LBrace, TokenKind::KwNone,       TokenKind::KwTrue,
    TokenKind::KwFalse, TokenKind::Ellipsis};
// Tokens that continue a primary: attribute access, call, subscript.
inline constexpr KindSet kStartsTrailer{TokenKind::Dot, TokenKind::LPar, TokenKind::LSqb};
// Tokens after an operand that make it part of a larger expression: binary
// and comparison operators, `not in`, `and`, `or`, `**` and a conditional's
// `if`. After any other token an operand is a whole expression.
inline constexpr KindSet kContinuesExpression{
    TokenKind::VBar,      TokenKind::Circumflex, TokenKind::Amper,        TokenKind::LeftShift,
    TokenKind::RightShift, TokenKind::Plus,      TokenKind::Minus,        TokenKind::Star,
    TokenKind::Slash,     TokenKind::DoubleSlash, TokenKind::Percent,     TokenKind::At,
    TokenKind::DoubleStar, TokenKind::EqEqual,   TokenKind::NotEqual,     TokenKind::Less,
    TokenKind::LessEqual, TokenKind::Greater,    TokenKind::GreaterEqual, TokenKind::KwIn,
    TokenKind::KwIs,      TokenKind::KwNot,      TokenKind::KwAnd,        TokenKind::KwOr,
    TokenKind::KwIf};

// Tokens after a name that make it part of a larger expression.
inline constexpr KindSet kContinuesPrimary = kStartsTrailer | kContinuesExpression;

struct ParseFailure {
    std::string message;
    Range range;
    std::uint32_t token; // index of the token the parser was looking at
};

// A stack of list elements under construction. It keeps its own size and
// capacity, so that marks, pushes and takes are plain arithmetic. It starts
// in the storage `spare` holds and hands its storage back there when it
// goes, so that the next file's parser given the same spares starts with
// it, and a run over many files sizes each stack once.
template <class T>
class Scratch {
public:
    explicit Scratch(std::vector<T>& spare) : spare_(spare), storage_(std::move(spare)) {
        spare.clear();
        data_ = storage_.data();
        capacity_ = storage_.size();
    }
    ~Scratch() {
        if (storage_.size() > spare_.size()) spare_ = std::move(storage_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::size_t mark() const { return size_; }
    void push(const T& item) {
        if (size_ == capacity_) [[unlikely]]
            grow(size_ + 1);
        data_[size_++] = item;
    }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    // Moves the items pushed since `mark` into the arena.
    List<T> take(Arena& arena, std::size_t mark) {
        std::size_t n = size_ - mark;
        if (n == 0) return {};
        // A short list of small items is copied as a fixed block of
        // kShortCopy items, whatever its length: the copy has no branch on
        // the length, which varies from list to list.
        if constexpr (sizeof(T) <= 16) {
            if (n <= kShortCopy && mark + kShortCopy <= capacity_) [[likely]] {
                void* out = arena.try_allocate_with_slack(sizeof(T) * n, sizeof(T) * kShortCopy);
                if (out != nullptr) [[likely]] {
                    std::memcpy(out, static_cast<const void*>(data_ + mark), sizeof(T) * kShortCopy);
                    size_ = mark;
                    return List<T>{static_cast<T*>(out), static_cast<std::uint32_t>(n)};
                }
            }
        }
        List<T> list = arena.copy_list(data_ + mark, n);
        size_ = mark;
        return list;
    }
    void reset(std::size_t mark) { size_ = mark; }
    void reserve(std::size_t n) {
        if (n > capacity_) grow(n);
    }

private:
    static constexpr std::size_t kShortCopy = 4;

    void grow(std::size_t at_least) {
        std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        while (capacity < at_least) capacity *= 2;
        storage_.resize(capacity);
        data_ = storage_.data();
        capacity_ = capacity;
    }

    std::vector<T>& spare_;
    std::vector<T> storage_; // holds capacity_ elements; the first size_ are in use
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The storage one caller's parsers hand on from one to the next: the
// arena's block and each scratch stack's.
struct ParserSpares {
    ArenaSpare arena;
    // The token vector of the last parse, handed back (ParseBuffers::keep_tokens).
    std::vector<Token> tokens;
    std::vector<Expr*> exprs;
    std::vector<Stmt*> stmts;
    std::vector<Keyword> keywords;
    std::vector<Arg> args;
    std::vector<Comprehension> comps;
    std::vector<DictItem> dict_items;
    std::vector<Pattern*> patterns;
    std::vector<Ident> idents;
    std::vector<CmpOperator> cmpops;
    std::vector<Range> ranges;
    std::vector<WithItem> with_items;
    std::vector<TypeParam*> type_params;
    std::vector<Alias> aliases;
    std::vector<ExceptHandler> handlers;
    std::vector<IfClause> clauses;
    std::vector<MatchCase> cases;
};

// What an assignment-like target is being checked for.
enum class TargetUse : std::uint8_t { Assign, For, With, Comprehension, Delete, Walrus };

class Parser {
public:
    // Reads `tokens` in place, skipping comments and non-logical newlines;
    // a few end markers are appended while the parser lives and removed
    // again by its destructor.
    Parser(std::string_view source, std::vector<Token>& tokens, Arena& arena, bool truncated, ParserSpares& spares);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Module parse_file();

    // Index of the sentinel that stands for the point where the tokenizer
    // stopped, or UINT32_MAX when it did not stop early.
    std::uint32_t truncated_at() const { return truncated_at_; }

private:
    // ------------------------------------------------------------ cursor
    static bool is_trivia(TokenKind k) { return k == TokenKind::Comment || k == TokenKind::NonLogicalNewline; }
    // The first significant token after `t`; the final end marker stays
    // put, and the padding after it stops the scan.
    const Token* next_token(const Token* t) const {
        if (t->kind == TokenKind::EndMarker && t >= last_) return t;
        do {
            ++t;
        } while (is_trivia(t->kind));
        return t;
    }
    const Token& tok() const { return *cur_; }
    const Token& peek(std::uint32_t n) const {
        const Token* t = cur_;
        while (n-- > 0) t = next_token(t);
        return *t;
    }
    TokenKind kind() const { return cur_->kind; }
    TokenKind kind_at(std::uint32_t n) const { return peek(n).kind; }
    // The kind of the token after the current one.
    TokenKind next_kind() const { return next_token(cur_)->kind; }
    bool at(TokenKind k) const { return cur_->kind == k; }
    // Index of the current token in the token vector.
    std::uint32_t index() const { return static_cast<std::uint32_t>(cur_ - toks_); }
    // True at the end marker that stands for where the tokenizer stopped.
    bool at_truncation() const { return cur_ == truncated_; }
    // Moves to the next token. `last_end_` follows the last token that is
    // not a line break or an indentation change: compound statements end
    // there (after a trailing `;`, before the line break).
    void advance() {
        const Token* t = cur_;
        switch (kAdvanceClass[static_cast<std::uint8_t>(t->kind)]) {
        case kAdvanceEnd: return;
        case kAdvanceToken: last_end_ = t->end; break;
        default: break;
        }
        do {
            ++t;
        } while (is_trivia(t->kind));
        cur_ = t;
    }
    // advance() at a token known to be an ordinary one (a name, a literal,
    // an operator): no line break, indentation change or end marker.
    void advance_token() {
        last_end_ = cur_->end;
        cur_ = after_token(cur_);
    }
    // The first significant token after the ordinary token `t`.
    static const Token* after_token(const Token* t) {
        do {
            ++t;
        } while (is_trivia(t->kind));
        return t;
    }
    bool accept(TokenKind k) {
        if (!at(k)) return false;
        advance();
        return true;
    }
    void expect(TokenKind k, std::string_view message) {
        if (!at(k)) [[unlikely]]
            fail_here(message);
        advance();
    }
    std::string_view text(const Token& t) const { return source_.substr(t.start, t.end - t.start); }
    // An identifier's text, in NFKC form when it is not ASCII.
    std::string_view name_text(const Token& t) {
        std::string_view raw(source_.data() + t.start, t.end - t.start);
        if (in_ascii_run(t) || find_ascii_run(t)) [[likely]]
            return raw;
        return normalized_name(raw);
    }
    // Identifiers are read without looking at their text when they lie in
    // the run of ASCII text [ascii_from_, ascii_end_): most files are ASCII
    // through and through, and the others have few non-ASCII bytes.
    bool in_ascii_run(const Token& t) const { return t.start >= ascii_from_ && t.end <= ascii_end_; }
    // Moves the run to the one that starts at `t` when `t` is outside the
    // current one; true when `t` then lies in it.
    bool find_ascii_run(const Token& t) {
        if (t.start < ascii_from_ || t.start >= ascii_end_) {
            ascii_from_ = t.start;
            ascii_end_ = t.start + ascii_prefix(source_.substr(t.start));
        }
        return t.end <= ascii_end_;
    }
    // Offset of the first byte of `s` that is not ASCII, or its size.
    static Offset ascii_prefix(std::string_view s) {
        return static_cast<Offset>(byte_scan::skip_ascii(s.data(), std::size_t{0}, s.size()));
    }
    std::string_view normalized_name(std::string_view raw);
    bool at_soft_keyword(std::string_view word) const {
        const Token& t = tok();
        return t.kind == TokenKind::Name && t.end - t.start == word.size() &&
               std::memcmp(source_.data() + t.start, word.data(), word.size()) == 0;
    }
    Range tok_range() const { return {tok().start, tok().end}; }

    // ------------------------------------------------------------ errors
    // Errors are rare: the message is built out of line, so that the hot
    // paths that may fail stay small.
    [[noreturn, gnu::cold]] void fail(std::string_view message, Range range) const;
    [[noreturn, gnu::cold]] void fail_here(std::string_view message) const;
    [[noreturn, gnu::cold]] void fail_expected_expression() const;
    [[noreturn, gnu::cold]] void fail_invalid_syntax() const;
    void fail_python2_statement() const;
    std::size_t line_of(Offset offset) const;

    struct DepthGuard {
        Parser& parser;
        int weight;
        DepthGuard(Parser& p, int w) : parser(p), weight(w) {
            parser.depth_ += weight;
            if (parser.depth_ > kNestingBudget) [[unlikely]] {
                parser.depth_ -= weight;
                parser.fail_here(kTooDeep);
            }
        }
        ~DepthGuard() { parser.depth_ -= weight; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    // Any statement of a block spends at least one more of the budget.
    void fail_if_no_room_for_statement() {
        if (depth_ + 1 > kNestingBudget) [[unlikely]]
            fail_here(kTooDeep);
    }

    // A DepthGuard for a bracket, whose weight depends on whether another
    // bracket is open around it.
    struct BracketGuard {
        Parser& parser;
        int weight;
        BracketGuard(Parser& p, BracketWeight w)
            : parser(p), weight(p.open_brackets_ == 0 && p.leading_primary_ != 0
                                    ? w.outermost + p.leading_primary_ - 1
                                    : w.nested) {
            parser.depth_ += weight;
            ++parser.open_brackets_;
            if (parser.depth_ > kNestingBudget) [[unlikely]] {
                parser.depth_ -= weight;
                --parser.open_brackets_;
                parser.fail_here(kTooDeep);
            }
        }
        ~BracketGuard() {
            parser.depth_ -= weight;
            --parser.open_brackets_;
        }
        BracketGuard(const BracketGuard&) = delete;
        BracketGuard& operator=(const BracketGuard&) = delete;
    };

    // Spends `weight` more of the budget until the guard's end, as a
    // DepthGuard does, once per add().
    struct DepthCharge {
        Parser& parser;
        int spent = 0;
        explicit DepthCharge(Parser& p) : parser(p) {}
        void add(int weight) {
            parser.depth_ += weight;
            spent += weight;
            if (parser.depth_ > kNestingBudget) [[unlikely]]
                parser.fail_here(kTooDeep);
        }
        ~DepthCharge() { parser.depth_ -= spent; }
        DepthCharge(const DepthCharge&) = delete;
        DepthCharge& operator=(const DepthCharge&) = delete;
    };

    struct Checkpoint {
        const Token* pos;
        Offset last_end;
        int depth;
        int open_brackets;
        int leading_primary;
        std::size_t exprs, stmts, keywords, args, comps, dict_items, patterns, idents, cmpops, ranges,
            with_items, type_params;
    };
    Checkpoint save() const;
    void restore(const Checkpoint& cp);

    // ------------------------------------------------------------ nodes
    template <class T>
    T* node(Offset start, Offset end) {
        T* n = arena_.template make<T>();
        n->kind = T::kKind;
        n->range = {start, end};
        return n;
    }
    // Sets the height of `n` from its tallest child, in the levels of
    // CPython's tree (a child under a keyword, a comprehension clause or a
    // parameter list counts one level more).
    void set_height(Expr* n, unsigned child_height) {
        if (child_height + 1 > static_cast<unsigned>(kTallExpression)) [[unlikely]]
            note_tall(n, child_height + 1);
        n->height = static_cast<std::uint16_t>(child_height + 1);
    }
    // Fails when `height` is more than any tree can hold, and otherwise has
    // the whole tree measured once parsed.
    [[gnu::cold]] void note_tall(const Expr* n, unsigned height) {
        if (height > static_cast<unsigned>(kMaxHeight)) fail(kTooDeep, n->range);
        measure_tree_ = true;
    }
    static unsigned generators_height(List<Comprehension> generators) {
        unsigned h = 0;
        for (const Comprehension& c : generators) {
            h = std::max({h, height_of(c.target), height_of(c.iter), max_height(c.ifs)});
        }
        return h + 1;
    }
    static unsigned height_of(const Expr* e) { return e == nullptr ? 0 : e->height; }
    static unsigned max_height(List<Expr*> list) {
        unsigned h = 0;
        for (const Expr* e : list) h = e != nullptr && e->height > h ? e->height : h;
        return h;
    }
    Ident ident_here(); // at a name: its identifier
    [[gnu::noinline]] Ident ident_here_slow();

    // ------------------------------------------------------------ statements
    void parse_statement();          // pushes one or more statements onto stmts_
    // A logical line of simple statements, and one of them.
    void parse_simple_statements();
    Stmt* parse_simple_statement();
    // The rest of a logical line after its first simple statement.
    [[gnu::always_inline]] void finish_simple_statements();
    // A simple statement that starts with a name: a type alias or an
    // expression statement.
    [[gnu::always_inline]] Stmt* parse_name_statement();
    Stmt* parse_compound_statement(); // nullptr when the current token starts none
    List<Stmt*> parse_block(std::string_view what, Offset keyword_start, int weight = kWeightBlock);
    // parse_named_expression (parse_expression for `expression`) for the
    // test of a statement.
    Expr* parse_test(bool named = true) {
        DepthCharge charge(*this);
        charge.add(kWeightTest);
        return named ? parse_named_expression() : parse_expression();
    }
    Stmt* parse_if();
    Stmt* parse_while();
    Stmt* parse_for(Offset start, bool is_async);
    Stmt* parse_with(Offset start, bool is_async);
    bool parse_parenthesized_with_items();
    void parse_with_item();
    Stmt* parse_try();
    Stmt* parse_function_def(Offset start, List<Expr*> decorators);
    Stmt* parse_class_def(Offset start, List<Expr*> decorators);
    Stmt* parse_decorated();
    Stmt* try_parse_match();
    Stmt* parse_return();
    Stmt* parse_raise();
    Stmt* parse_global(bool nonlocal);
    Stmt* parse_del();
    Stmt* parse_assert();
    Stmt* parse_import();
    Stmt* parse_from_import();
    Stmt* parse_type_alias();
    Stmt* parse_expression_statement();
    Ident parse_dotted_name();
    List<TypeParam*> parse_type_params();

    // ------------------------------------------------------------ expressions
    // star_expressions: a tuple when there is a comma
    Expr* parse_star_expressions() {
        Offset start = tok().start;
        Expr* first = parse_star_expression();
        if (!at(TokenKind::Comma)) return first;
        return parse_star_tuple(first, start);
    }
    Expr* parse_star_tuple(Expr* first, Offset start); // at the comma after `first`
    // '*' bitwise_or | expression
    Expr* parse_star_expression() {
        if (at(TokenKind::Star)) [[unlikely]] {
            Offset start = tok().start;
            advance();
            return parse_starred(start);
        }
        return parse_expression();
    }
    Expr* parse_star_named_expression();
    Expr* parse_named_expression() {
        if (at(TokenKind::Name)) {
            const Token* next = after_token(cur_);
            if (next->kind == TokenKind::ColonEqual) [[unlikely]]
                return parse_walrus();
            if (!kContinuesPrimary[next->kind]) [[likely]]
                return parse_name_before(next);
            Expr* e = parse_name_expression(next);
            if (at(TokenKind::ColonEqual)) [[unlikely]]
                check_target(e, TargetUse::Walrus);
            return e;
        }
        Expr* e = parse_general_expression();
        if (at(TokenKind::ColonEqual)) [[unlikely]]
            check_target(e, TargetUse::Walrus);
        return e;
    }
    Expr* parse_walrus(); // at `name :=`
    Expr* parse_expression() {
        // Most expressions are a lone name: read it without the descent.
        if (at(TokenKind::Name)) [[likely]] {
            const Token* next = after_token(cur_);
            if (!kContinuesPrimary[next->kind]) [[likely]]
                return parse_name_before(next);
            return parse_name_expression(next);
        }
        return parse_general_expression();
    }
    Expr* parse_general_expression();
    // parse_general_expression at a name followed by `next`, a token that
    // makes the name part of a larger expression.
    Expr* parse_name_expression(const Token* next);
    Expr* parse_expression_or_star_for_rhs(); // yield_expr | star_expressions
    // parse_expression_or_star_for_rhs, spending `weight` of the budget;
    // `plain` for the value after a plain `=`.
    Expr* parse_assigned_value(int weight, bool plain = false) {
        DepthCharge charge(*this);
        charge.add(weight);
        leading_primary_ = plain ? 2 : 0;
        Expr* value = parse_expression_or_star_for_rhs();
        leading_primary_ = 0;
        return value;
    }
    // At `for`, or at `async for`: a comprehension's clauses follow.
    bool at_comprehension_start() const {
        return at(TokenKind::KwFor) || (at(TokenKind::KwAsync) && next_kind() == TokenKind::KwFor);
    }
    Expr* parse_disjunction();
    Expr* parse_bitwise_or();
    Expr* parse_expression_rest(Expr* body, Offset start);
    Expr* parse_operators(int min_level);
    Expr* parse_unary_operators(int min_level);
    Expr* parse_operator_chain(Expr* left, Offset start, int min_level);
    Expr* parse_comparison_chain(Expr* left, Offset start);
    Expr* parse_factor();
    Expr* parse_power();
    Expr* parse_power_rest(Expr* base, Offset start); // at `**`
    Expr* parse_primary() {
        Offset start = tok().start;
        Expr* e = at(TokenKind::Name) ? parse_name() : parse_atom();
        if (!kStartsTrailer[kind()]) return e;
        return parse_trailers(e, start);
    }
    // At a name: the Name node. Inlined into the few places that read
    // names; the rare cases (a name outside the known run of ASCII text, a
    // full arena block) go to parse_name_slow.
    [[gnu::always_inline]] Expr* parse_name() { return parse_name_before(after_token(cur_)); }
    // parse_name when the token after the name, `next`, is already known.
    [[gnu::always_inline]] Expr* parse_name_before(const Token* next) {
        const Token& t = tok();
        if (!in_ascii_run(t)) [[unlikely]]
            return parse_name_slow();
        void* memory = arena_.try_allocate(sizeof(Name));
        if (memory == nullptr) [[unlikely]]
            return parse_name_slow();
        auto* n = new (memory) Name{};
        n->kind = Name::kKind;
        n->range = {t.start, t.end};
        n->id = std::string_view(source_.data() + t.start, t.end - t.start);
        last_end_ = t.end;
        cur_ = next;
        return n;
    }
    [[gnu::noinline]] Expr* parse_name_slow();
    // The attribute accesses, calls and subscripts after `value`, which
    // begins at `start`. Inlined into the few places that read primaries,
    // which saves a call per primary.
    [[gnu::always_inline]] Expr* parse_trailers(Expr* value, Offset start) {
        for (;;) {
            switch (kind()) {
            case TokenKind::Dot: value = parse_attribute(value, start); break;
            case TokenKind::LPar: value = parse_call(value, start); break;
            case TokenKind::LSqb: value = parse_subscript(value, start); break;
            default: return value;
            }
        }
    }
    // At the dot after `value`. Like parse_name, inlined, with the rare
    // cases in parse_attribute_slow.
    [[gnu::always_inline]] Expr* parse_attribute(Expr* value, Offset start) {
        const Token* name = after_token(cur_);
        if (name->kind != TokenKind::Name ||
            static_cast<unsigned>(value->height) + 1 > static_cast<unsigned>(kTallExpression)) [[unlikely]]
            return parse_attribute_slow(value, start);
        if (!in_ascii_run(*name)) [[unlikely]]
            return parse_attribute_slow(value, start);
        void* memory = arena_.try_allocate(sizeof(Attribute));
        if (memory == nullptr) [[unlikely]]
            return parse_attribute_slow(value, start);
        cur_ = name; // past the dot; the name's own step below sets last_end_
        auto* n = new (memory) Attribute{};
        n->kind = Attribute::kKind;
        n->range = {start, name->end};
        n->value = value;
        n->attr = Ident{std::string_view(source_.data() + name->start, name->end - name->start),
                        Range{name->start, name->end}};
        n->height = static_cast<std::uint16_t>(value->height + 1);
        advance_token();
        return n;
    }
    [[gnu::noinline]] Expr* parse_attribute_slow(Expr* value, Offset start);
    Expr* parse_atom(); // any atom but a name, which parse_primary reads itself
    Expr* parse_lambda();
    Expr* parse_yield();
    Expr* parse_paren();
    Expr* parse_list_display();
    Expr* parse_brace_display();
    Expr* parse_number();
    [[gnu::noinline]] Expr* parse_number_slow();
    Expr* parse_keyword_constant(ConstantKind value); // None, True, False, ...
    Expr* parse_strings();
    Expr* parse_lone_string(const Token* next); // `next`: the token after the literal
    Expr* parse_joined_strings();
    Expr* parse_call(Expr* func, Offset func_start);
    Expr* parse_subscript(Expr* value, Offset value_start);
    Expr* parse_slice();
    Expr* parse_starred(Offset start); // after '*': bitwise_or
    Expr* finish_tuple(std::size_t mark, Offset start, Offset end, bool parenthesized);
    // `iterable_weight`: what each clause's iterable spends of the budget.
    List<Comprehension> parse_comprehension_clauses(int iterable_weight);
    Expr* parse_star_targets(); // for-loop and comprehension targets
    // Checks that `target` can be assigned (or deleted) as `use` says and
    // marks it so.
    void check_target(Expr* target, TargetUse use) {
        if (target->kind == ExprKind::Name) [[likely]] {
            static_cast<Name*>(target)->ctx = use == TargetUse::Delete ? ExprContext::Del : ExprContext::Store;
            return;
        }
        check_compound_target(target, use);
    }
    void check_compound_target(Expr* target, TargetUse use);
    void set_context(Expr* target, ExprContext ctx);
    Arguments* parse_parameters(TokenKind closer, bool is_lambda);

    // f-strings and t-strings (inside parse_strings)
    void parse_fstring_parts(bool is_template);
    Expr* parse_replacement_field(bool is_template);
    Expr* parse_format_spec(bool is_template, Offset start);
    void push_literal(Offset start, Offset end, bool empty);
    void merge_literals(std::size_t mark);

    // ------------------------------------------------------------ patterns
    Pattern* parse_case_patterns();
    Pattern* parse_pattern();
    Pattern* parse_or_pattern();
    Pattern* parse_closed_pattern();
    Pattern* parse_maybe_star_pattern();
    Pattern* parse_sequence_pattern(TokenKind closer, Offset start);
    Pattern* parse_mapping_pattern();
    Pattern* parse_class_pattern(Expr* cls);
    Expr* parse_literal_pattern_expr(bool allow_complex);
    Expr* parse_pattern_name_or_attr();
    Ident parse_capture_target();

    // ------------------------------------------------------------ state
    std::string_view source_;
    Offset ascii_from_ = 0; // a run of ASCII text, see in_ascii_run
    Offset ascii_end_ = 0;
    std::vector<Token>& tokens_;
    std::size_t original_size_;
    const Token* toks_ = nullptr;      // tokens_.data()
    const Token* last_ = nullptr;      // the final end marker (padding follows it)
    const Token* cur_ = nullptr;       // the current token, never trivia
    const Token* truncated_ = nullptr; // the end marker put where the tokenizer stopped
    Arena& arena_;
    Offset last_end_ = 0; // end of the last token consumed
    int depth_ = 0;
    int open_brackets_ = 0; // BracketGuards alive
    // While the primary that begins an expression statement (1) or the value
    // of an assignment (2, one more for its brackets) is read: its brackets
    // weigh less. Anything but that primary ends it.
    int leading_primary_ = 0;
    // An expression taller than kTallExpression was made: the whole tree is
    // measured against kMaxTreeDepth at the end.
    bool measure_tree_ = false;
    std::uint32_t truncated_at_ = UINT32_MAX;

    Scratch<Expr*> exprs_;
    Scratch<Stmt*> stmts_;
    Scratch<Keyword> keywords_;
    Scratch<Arg> args_;
    Scratch<Comprehension> comps_;
    Scratch<DictItem> dict_items_;
    Scratch<Pattern*> patterns_;
    Scratch<Ident> idents_;
    Scratch<CmpOperator> cmpops_;
    Scratch<Range> ranges_;
    Scratch<WithItem> with_items_;
    Scratch<TypeParam*> type_params_;
    Scratch<Alias> aliases_;
    Scratch<ExceptHandler> handlers_;
    Scratch<IfClause> clauses_;
    Scratch<MatchCase> cases_;
};

// Name of an expression's kind in error messages ("literal", "function call").
std::string_view describe(const Expr* e);

} // namespace kel::py::detail
