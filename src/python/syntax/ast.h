// The Python syntax tree.
//
// Node kinds are named as in Python's `ast` module, with these differences:
// - FunctionDef, For and With carry `is_async` instead of separate kinds;
// - If holds its elif/else clauses as a list of IfClause, each with its own
//   range starting at its keyword and its own body;
// - Try carries `is_star`;
// - a string literal made of several adjacent pieces is one Constant that
//   keeps its pieces (token ranges); its value is decoded on demand
//   (python/syntax/string_value.h);
// - a Tuple remembers whether it was parenthesized;
// - every parameter (Arg) carries its own default value.
//
// Every node has a byte range [start, end) into the source. A decorated
// definition's range starts at its first `@`; `keyword_start` gives the
// offset of `def`/`async`/`class`. Identifiers are views into the source
// with their own ranges.
//
// Nodes live in an Arena owned by the parse result; children are plain
// pointers (nullptr when absent) and lists are spans into the arena.
// Downcasts go through the kind tag: isa<T>(node), dyn_cast<T>(node),
// cast<T>(node).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kel::py {

using Offset = std::uint32_t;

struct Range {
    Offset start = 0;
    Offset end = 0;
};

// A read-only span of arena-allocated elements.
template <class T>
struct List {
    T* items = nullptr;
    std::uint32_t count = 0;

    T* begin() const { return items; }
    T* end() const { return items + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](std::size_t i) const {
        assert(i < count);
        return items[i];
    }
    T& front() const { return (*this)[0]; }
    T& back() const { return (*this)[count - 1]; }
};

// An identifier with its own range; `name` is empty when absent.
struct Ident {
    std::string_view name;
    Range range;
    bool present() const { return !name.empty(); }
};

enum class StmtKind : std::uint8_t {
#define STMT(k) k,
#include "python/syntax/ast_kinds.def"
#undef STMT
};
enum class ExprKind : std::uint8_t {
#define EXPR(k) k,
#include "python/syntax/ast_kinds.def"
#undef EXPR
};
enum class PatternKind : std::uint8_t {
#define PATTERN(k) k,
#include "python/syntax/ast_kinds.def"
#undef PATTERN
};
enum class TypeParamKind : std::uint8_t {
#define TYPE_PARAM(k) k,
#include "python/syntax/ast_kinds.def"
#undef TYPE_PARAM
};

std::string_view kind_name(StmtKind kind);
std::string_view kind_name(ExprKind kind);
std::string_view kind_name(PatternKind kind);
std::string_view kind_name(TypeParamKind kind);

enum class ExprContext : std::uint8_t { Load, Store, Del };

enum class BoolOperator : std::uint8_t { And, Or };
enum class Operator : std::uint8_t {
    Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv
};
enum class UnaryOperator : std::uint8_t { Invert, Not, UAdd, USub };
enum class CmpOperator : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

struct Stmt;
struct Expr;
struct Pattern;
struct TypeParam;

// ---------------------------------------------------------------- base nodes

struct Stmt {
    StmtKind kind;
    Range range;
};

struct Expr {
    ExprKind kind;
    Range range;
    // Height of the subtree rooted here (a leaf is 1). The parser bounds it,
    // so a recursive walk over any parsed tree stays within the stack.
    std::uint16_t height = 1;
};

struct Pattern {
    PatternKind kind;
    Range range;
};

struct TypeParam {
    TypeParamKind kind;
    Range range;
    Ident name;
    Expr* default_value = nullptr; // PEP 696
};

// ---------------------------------------------------------------- helpers

struct Arg {
    Range range;                   // the name through the annotation (as in CPython)
    Ident name;
    Expr* annotation = nullptr;
    Expr* default_value = nullptr; // nullptr when the parameter has no default
};

struct Arguments {
    Range range;                  // empty range when there are no parameters
    List<Arg> posonlyargs;
    List<Arg> args;
    Arg* vararg = nullptr;        // *args
    List<Arg> kwonlyargs;
    Arg* kwarg = nullptr;         // **kwargs
};

struct Keyword {
    Range range;
    Ident arg; // absent for `**mapping`
    Expr* value = nullptr;
};

struct Alias {
    Range range;   // the imported name through the `as` name
    Ident name;    // dotted name as written ("a.b"), or "*"
    Ident asname;  // absent without `as`
};

struct WithItem {
    Expr* context_expr = nullptr;
    Expr* optional_vars = nullptr;
};

struct Comprehension {
    Expr* target = nullptr;
    Expr* iter = nullptr;
    List<Expr*> ifs;
    bool is_async = false;
};

struct ExceptHandler {
    Range range;       // from the `except` keyword to the end of its body
    Expr* type = nullptr;
    Ident name;        // the `as` name, absent without one
    List<Stmt*> body;
};

struct IfClause {
    Range range;          // from the `elif`/`else` keyword to the end of its body
    Offset keyword_start; // == range.start
    Expr* test = nullptr; // nullptr for `else`
    List<Stmt*> body;
};

struct MatchCase {
    Range range;          // from the `case` keyword to the end of its body
    Pattern* pattern = nullptr;
    Expr* guard = nullptr;
    List<Stmt*> body;
};

// ---------------------------------------------------------------- statements

struct FunctionDef : Stmt {
    static constexpr StmtKind kKind = StmtKind::FunctionDef;
    Offset keyword_start = 0; // `async` or `def`
    Ident name;
    List<Expr*> decorator_list;
    List<TypeParam*> type_params;
    Arguments* args = nullptr; // never nullptr
    Expr* returns = nullptr;
    List<Stmt*> body;
    bool is_async = false;
};

struct ClassDef : Stmt {
    static constexpr StmtKind kKind = StmtKind::ClassDef;
    Offset keyword_start = 0; // `class`
    Ident name;
    List<Expr*> decorator_list;
    List<TypeParam*> type_params;
    List<Expr*> bases;
    List<Keyword> keywords;
    List<Stmt*> body;
};

struct Return : Stmt {
    static constexpr StmtKind kKind = StmtKind::Return;
    Expr* value = nullptr;
};

struct Delete : Stmt {
    static constexpr StmtKind kKind = StmtKind::Delete;
    List<Expr*> targets;
};

struct Assign : Stmt {
    static constexpr StmtKind kKind = StmtKind::Assign;
    List<Expr*> targets;
    Expr* value = nullptr;
};

struct TypeAlias : Stmt {
    static constexpr StmtKind kKind = StmtKind::TypeAlias;
    Expr* name = nullptr; // a Name in store context
    List<TypeParam*> type_params;
    Expr* value = nullptr;
};

struct AugAssign : Stmt {
    static constexpr StmtKind kKind = StmtKind::AugAssign;
    Operator op;
    Expr* target = nullptr;
    Expr* value = nullptr;
};

struct AnnAssign : Stmt {
    static constexpr StmtKind kKind = StmtKind::AnnAssign;
    bool simple = false;   // a plain Name target not in parentheses
    Expr* target = nullptr;
    Expr* annotation = nullptr;
    Expr* value = nullptr; // nullptr for `name: T`
};

struct For : Stmt {
    static constexpr StmtKind kKind = StmtKind::For;
    bool is_async = false;
    Expr* target = nullptr;
    Expr* iter = nullptr;
    List<Stmt*> body;
    List<Stmt*> orelse;
};

struct While : Stmt {
    static constexpr StmtKind kKind = StmtKind::While;
    Expr* test = nullptr;
    List<Stmt*> body;
    List<Stmt*> orelse;
};

struct If : Stmt {
    static constexpr StmtKind kKind = StmtKind::If;
    Expr* test = nullptr;
    List<Stmt*> body;
    List<IfClause> clauses; // elif clauses in order, then at most one else
};

struct With : Stmt {
    static constexpr StmtKind kKind = StmtKind::With;
    bool is_async = false;
    List<WithItem> items;
    List<Stmt*> body;
};

struct Match : Stmt {
    static constexpr StmtKind kKind = StmtKind::Match;
    Expr* subject = nullptr;
    List<MatchCase> cases;
};

struct Raise : Stmt {
    static constexpr StmtKind kKind = StmtKind::Raise;
    Expr* exc = nullptr;
    Expr* cause = nullptr;
};

struct Try : Stmt {
    static constexpr StmtKind kKind = StmtKind::Try;
    bool is_star = false;
    List<Stmt*> body;
    List<ExceptHandler> handlers;
    List<Stmt*> orelse;
    List<Stmt*> finalbody;
    Offset else_start = 0;    // the `else` keyword, when `orelse` is not empty
    Offset finally_start = 0; // the `finally` keyword, when `finalbody` is not empty
};

struct Assert : Stmt {
    static constexpr StmtKind kKind = StmtKind::Assert;
    Expr* test = nullptr;
    Expr* msg = nullptr;
};

struct Import : Stmt {
    static constexpr StmtKind kKind = StmtKind::Import;
    List<Alias> names;
};

struct ImportFrom : Stmt {
    static constexpr StmtKind kKind = StmtKind::ImportFrom;
    std::uint32_t level = 0; // number of leading dots
    Ident module;          // dotted name without the leading dots; absent for `from . import x`
    List<Alias> names;
};

struct Global : Stmt {
    static constexpr StmtKind kKind = StmtKind::Global;
    List<Ident> names;
};

struct Nonlocal : Stmt {
    static constexpr StmtKind kKind = StmtKind::Nonlocal;
    List<Ident> names;
};

struct ExprStmt : Stmt {
    static constexpr StmtKind kKind = StmtKind::Expr;
    Expr* value = nullptr;
};

struct Pass : Stmt {
    static constexpr StmtKind kKind = StmtKind::Pass;
};

struct Break : Stmt {
    static constexpr StmtKind kKind = StmtKind::Break;
};

struct Continue : Stmt {
    static constexpr StmtKind kKind = StmtKind::Continue;
};

// ---------------------------------------------------------------- expressions

struct BoolOp : Expr {
    static constexpr ExprKind kKind = ExprKind::BoolOp;
    BoolOperator op;
    List<Expr*> values; // flattened as in CPython: a or b or c has three values
};

struct NamedExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::NamedExpr;
    Expr* target = nullptr;
    Expr* value = nullptr;
};

struct BinOp : Expr {
    static constexpr ExprKind kKind = ExprKind::BinOp;
    Operator op;
    Expr* left = nullptr;
    Expr* right = nullptr;
};

struct UnaryOp : Expr {
    static constexpr ExprKind kKind = ExprKind::UnaryOp;
    UnaryOperator op;
    Expr* operand = nullptr;
};

struct Lambda : Expr {
    static constexpr ExprKind kKind = ExprKind::Lambda;
    Arguments* args = nullptr; // never nullptr
    Expr* body = nullptr;
};

struct IfExp : Expr {
    static constexpr ExprKind kKind = ExprKind::IfExp;
    Expr* test = nullptr;
    Expr* body = nullptr;
    Expr* orelse = nullptr;
};

struct DictItem {
    Expr* key = nullptr; // nullptr for `**mapping`
    Expr* value = nullptr;
};

struct Dict : Expr {
    static constexpr ExprKind kKind = ExprKind::Dict;
    List<DictItem> items;
};

struct Set : Expr {
    static constexpr ExprKind kKind = ExprKind::Set;
    List<Expr*> elts;
};

struct ListComp : Expr {
    static constexpr ExprKind kKind = ExprKind::ListComp;
    Expr* elt = nullptr;
    List<Comprehension> generators;
};

struct SetComp : Expr {
    static constexpr ExprKind kKind = ExprKind::SetComp;
    Expr* elt = nullptr;
    List<Comprehension> generators;
};

struct DictComp : Expr {
    static constexpr ExprKind kKind = ExprKind::DictComp;
    Expr* key = nullptr;
    Expr* value = nullptr;
    List<Comprehension> generators;
};

struct GeneratorExp : Expr {
    static constexpr ExprKind kKind = ExprKind::GeneratorExp;
    Expr* elt = nullptr;
    List<Comprehension> generators;
};

struct Await : Expr {
    static constexpr ExprKind kKind = ExprKind::Await;
    Expr* value = nullptr;
};

struct Yield : Expr {
    static constexpr ExprKind kKind = ExprKind::Yield;
    Expr* value = nullptr;
};

struct YieldFrom : Expr {
    static constexpr ExprKind kKind = ExprKind::YieldFrom;
    Expr* value = nullptr;
};

struct Compare : Expr {
    static constexpr ExprKind kKind = ExprKind::Compare;
    Expr* left = nullptr;
    List<CmpOperator> ops;
    List<Expr*> comparators;
};

struct Call : Expr {
    static constexpr ExprKind kKind = ExprKind::Call;
    Expr* func = nullptr;
    List<Expr*> args;       // positional arguments, Starred included
    List<Keyword> keywords; // name=value and **mapping
};

// A replacement field of an f-string: {value!conversion:format_spec}.
struct FormattedValue : Expr {
    static constexpr ExprKind kKind = ExprKind::FormattedValue;
    Expr* value = nullptr;
    int conversion = -1;          // -1, 's', 'r' or 'a'
    Expr* format_spec = nullptr;  // a JoinedStr, or nullptr
};

// A replacement field of a t-string.
struct Interpolation : Expr {
    static constexpr ExprKind kKind = ExprKind::Interpolation;
    Expr* value = nullptr;
    std::string_view str;         // the expression's source text
    int conversion = -1;
    Expr* format_spec = nullptr;  // a JoinedStr, or nullptr
};

struct JoinedStr : Expr {
    static constexpr ExprKind kKind = ExprKind::JoinedStr;
    // Literal parts are Constant nodes of kind Str (ranges of the literal
    // text); replacement fields are FormattedValue nodes; source order.
    List<Expr*> values;
};

struct TemplateStr : Expr {
    static constexpr ExprKind kKind = ExprKind::TemplateStr;
    // Literal parts are Constant Str nodes; fields are Interpolation nodes.
    List<Expr*> values;
};

enum class ConstantKind : std::uint8_t { None, True, False, Ellipsis, Int, Float, Complex, Str, Bytes };

struct Constant : Expr {
    static constexpr ExprKind kKind = ExprKind::Constant;
    ConstantKind value_kind;
    bool has_u_prefix = false; // CPython's `kind='u'`
    // For Str and Bytes: the token range of each adjacent literal piece, in
    // order (one piece for a plain literal). Empty for the literal parts of
    // an f-string/t-string (their text is `range`).
    List<Range> pieces;
};

// The small fields of the nodes below come first, where they fill the
// padding at the end of Expr.
struct Attribute : Expr {
    static constexpr ExprKind kKind = ExprKind::Attribute;
    ExprContext ctx = ExprContext::Load;
    Expr* value = nullptr;
    Ident attr;
};

struct Subscript : Expr {
    static constexpr ExprKind kKind = ExprKind::Subscript;
    ExprContext ctx = ExprContext::Load;
    Expr* value = nullptr;
    Expr* slice = nullptr;
};

struct Starred : Expr {
    static constexpr ExprKind kKind = ExprKind::Starred;
    ExprContext ctx = ExprContext::Load;
    Expr* value = nullptr;
};

struct Name : Expr {
    static constexpr ExprKind kKind = ExprKind::Name;
    ExprContext ctx = ExprContext::Load;
    std::string_view id; // range is the identifier's range
};

struct ListExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::List;
    ExprContext ctx = ExprContext::Load;
    List<Expr*> elts;
};

struct Tuple : Expr {
    static constexpr ExprKind kKind = ExprKind::Tuple;
    ExprContext ctx = ExprContext::Load;
    bool parenthesized = false; // range includes the parentheses when true
    List<Expr*> elts;
};

struct Slice : Expr {
    static constexpr ExprKind kKind = ExprKind::Slice;
    Expr* lower = nullptr;
    Expr* upper = nullptr;
    Expr* step = nullptr;
};

// ---------------------------------------------------------------- patterns

struct MatchValue : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchValue;
    Expr* value = nullptr;
};

struct MatchSingleton : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchSingleton;
    ConstantKind value; // None, True or False
};

struct MatchSequence : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchSequence;
    List<Pattern*> patterns;
};

struct MatchMapping : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchMapping;
    List<Expr*> keys;
    List<Pattern*> patterns;
    Ident rest; // `**rest`
};

struct MatchClass : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchClass;
    Expr* cls = nullptr;
    List<Pattern*> patterns;
    List<Ident> kwd_attrs;
    List<Pattern*> kwd_patterns;
};

struct MatchStar : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchStar;
    Ident name; // absent for `*_`
};

struct MatchAs : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchAs;
    Pattern* pattern = nullptr;
    Ident name; // absent for the wildcard `_`
};

struct MatchOr : Pattern {
    static constexpr PatternKind kKind = PatternKind::MatchOr;
    List<Pattern*> patterns;
};

// ---------------------------------------------------------------- type params

struct TypeVar : TypeParam {
    static constexpr TypeParamKind kKind = TypeParamKind::TypeVar;
    Expr* bound = nullptr;
};

struct ParamSpec : TypeParam {
    static constexpr TypeParamKind kKind = TypeParamKind::ParamSpec;
};

struct TypeVarTuple : TypeParam {
    static constexpr TypeParamKind kKind = TypeParamKind::TypeVarTuple;
};

// ---------------------------------------------------------------- module

struct Module {
    List<Stmt*> body;
};

// ---------------------------------------------------------------- casts

template <class T, class Base>
bool isa(const Base* node) {
    return node != nullptr && node->kind == T::kKind;
}
template <class T, class Base>
    requires(!std::is_pointer_v<Base>)
bool isa(const Base& node) {
    return node.kind == T::kKind;
}
template <class T, class Base>
const T* dyn_cast(const Base* node) {
    return isa<T>(node) ? static_cast<const T*>(node) : nullptr;
}
template <class T, class Base>
    requires(!std::is_pointer_v<Base>)
const T& cast(const Base& node) {
    assert(isa<T>(node));
    return static_cast<const T&>(node);
}
template <class T, class Base>
const T* cast(const Base* node) {
    assert(isa<T>(node));
    return static_cast<const T*>(node);
}

} // namespace kel::py
