// The syntax-tree walker.
//
// `Visitor` has one virtual hook per kind of thing. Each default hook calls
// the matching free `walk_*` function, which visits the node's children in
// the standard order below. A rule overrides the hooks it needs, does its
// check first, then calls `walk_*` to continue, so the check of a node always
// comes before anything found inside it.
//
// The standard order is Python's evaluation order:
// - Assign: value, then targets. AugAssign: value, then target.
//   AnnAssign: value, annotation, target. NamedExpr: value, then target.
// - For: iterable, target, body, else. While: test, body, else.
//   If: test, body, then each clause (its test, its body).
// - FunctionDef: decorators, type parameters, parameters (visit_parameters:
//   all defaults in parameter order, then all annotations), return
//   annotation, body. ClassDef: decorators, type parameters, bases and
//   keywords, body. Lambda: parameters, body.
// - Try: body, each handler (visit_except_handler: its type, its body),
//   else, finally. With: each item (context expression, then its target),
//   body. Match: subject, each case (visit_match_case: pattern, guard, body).
// - Comprehensions: each generator (visit_comprehension: iterable, target,
//   conditions), then the element (for a dict comprehension the key, then
//   the value). IfExp: test, body, orelse. Call: callee, positional
//   arguments, keyword arguments. Dict: each item's key then value.
//   TypeAlias: value, type parameters, name. Subscript: value, slice.
//   Attribute: value. Compare: left, then each comparator. BoolOp and
//   BinOp: operands left to right. Delete: targets. Return, Expr, Await,
//   Yield, YieldFrom, Starred, UnaryOp: their one child. Raise: exception,
//   cause. Assert: test, message. Slice: lower, upper, step.
// - f-strings and t-strings: each replacement field's expression, then its
//   format specifier, in source order (FormattedValue/Interpolation: value, then
//   format_spec).
// - Patterns: MatchValue its value; MatchSequence/MatchOr each pattern;
//   MatchMapping each key then each pattern; MatchClass the class, then
//   positional patterns, then keyword patterns; MatchAs its pattern.
// - Type parameters: bound, then default.
// Parameter defaults, in "parameter order", are positional-only, regular,
// keyword-only (the `*` and `**` parameters have none); annotations follow
// in the order posonly, regular, *args, keyword-only, **kwargs.
//
// `WalkIndex` lists the hook calls of the standard walk of one module, in
// walk order, each with the extent of its subtree. A rule that looks at a
// few kinds of node can scan the list instead of walking the tree; what it
// finds, and the order it finds it in, are those of the walk.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "python/syntax/ast.h"

namespace kel::py {

class Visitor;

void walk_stmt(Visitor& v, const Stmt& stmt);
void walk_expr(Visitor& v, const Expr& expr);
void walk_parameters(Visitor& v, const Arguments& args);
void walk_except_handler(Visitor& v, const ExceptHandler& handler);
void walk_comprehension(Visitor& v, const Comprehension& comp);
void walk_match_case(Visitor& v, const MatchCase& match_case);
void walk_pattern(Visitor& v, const Pattern& pattern);
void walk_type_param(Visitor& v, const TypeParam& param);
void walk_keyword(Visitor& v, const Keyword& keyword);
void walk_with_item(Visitor& v, const WithItem& item);

class Visitor {
public:
    virtual ~Visitor() = default;

    virtual void visit_stmt(const Stmt& stmt) { walk_stmt(*this, stmt); }
    virtual void visit_expr(const Expr& expr) { walk_expr(*this, expr); }
    virtual void visit_parameters(const Arguments& args) { walk_parameters(*this, args); }
    virtual void visit_except_handler(const ExceptHandler& handler) { walk_except_handler(*this, handler); }
    virtual void visit_comprehension(const Comprehension& comp) { walk_comprehension(*this, comp); }
    virtual void visit_match_case(const MatchCase& match_case) { walk_match_case(*this, match_case); }
    virtual void visit_pattern(const Pattern& pattern) { walk_pattern(*this, pattern); }
    virtual void visit_type_param(const TypeParam& param) { walk_type_param(*this, param); }
    virtual void visit_keyword(const Keyword& keyword) { walk_keyword(*this, keyword); }
    virtual void visit_with_item(const WithItem& item) { walk_with_item(*this, item); }

    // Visits each statement of a list in order.
    void visit_body(List<Stmt*> body) {
        for (const Stmt* stmt : body) visit_stmt(*stmt);
    }
    // Visits an optional expression.
    void visit_opt(const Expr* expr) {
        if (expr != nullptr) visit_expr(*expr);
    }
    void visit_module(const Module& module) { visit_body(module.body); }
};

// The hook of Visitor that a walk step stands for.
enum class WalkItem : std::uint8_t {
    Stmt,
    Expr,
    Parameters,
    ExceptHandler,
    Comprehension,
    MatchCase,
    Pattern,
    TypeParam,
    Keyword,
    WithItem,
};

// One hook call of the standard walk: the node it is given and the index one
// past its subtree, so the steps of a node's subtree are (index, end) and
// its direct children are found by jumping from one child's end to the next.
struct WalkStep {
    WalkItem item;
    std::uint8_t kind; // StmtKind, ExprKind, PatternKind or TypeParamKind of the node; else 0
    std::uint32_t end;
    const void* node;

    bool is(StmtKind k) const { return item == WalkItem::Stmt && kind == static_cast<std::uint8_t>(k); }
    bool is(ExprKind k) const { return item == WalkItem::Expr && kind == static_cast<std::uint8_t>(k); }

    const Stmt& stmt() const { return *checked<Stmt>(WalkItem::Stmt); }
    const Expr& expr() const { return *checked<Expr>(WalkItem::Expr); }
    const Arguments& parameters() const { return *checked<Arguments>(WalkItem::Parameters); }
    const ExceptHandler& except_handler() const { return *checked<ExceptHandler>(WalkItem::ExceptHandler); }
    const Comprehension& comprehension() const { return *checked<Comprehension>(WalkItem::Comprehension); }
    const MatchCase& match_case() const { return *checked<MatchCase>(WalkItem::MatchCase); }
    const Pattern& pattern() const { return *checked<Pattern>(WalkItem::Pattern); }
    const TypeParam& type_param() const { return *checked<TypeParam>(WalkItem::TypeParam); }
    const Keyword& keyword() const { return *checked<Keyword>(WalkItem::Keyword); }
    const WithItem& with_item() const { return *checked<WithItem>(WalkItem::WithItem); }

private:
    template <class T>
    const T* checked(WalkItem expected) const {
        assert(item == expected);
        (void)expected;
        return static_cast<const T*>(node);
    }
};

namespace detail {

// Storage of trivial elements that grows without filling its new part.
template <class T>
struct GrowingBuffer {
    std::unique_ptr<T[]> data;
    std::size_t capacity = 0;

    // Makes room for `wanted` elements, keeping the first `kept`.
    void reserve(std::size_t wanted, std::size_t kept) {
        if (wanted <= capacity) return;
        const std::size_t grown = std::max(wanted, 2 * capacity);
        auto larger = std::make_unique_for_overwrite<T[]>(grown);
        if (kept != 0) std::memcpy(static_cast<void*>(larger.get()), data.get(), kept * sizeof(T));
        data = std::move(larger);
        capacity = grown;
    }
};

} // namespace detail

// The standard walk of a module, listed: steps[0..) are the hook calls in
// walk order; the module's own statements are the steps reached by jumping
// from 0 to each step's end. The positions of the steps of each statement
// kind, each expression kind and each other item are listed too, in walk
// order, so that a rule after a few kinds visits only their steps.
class WalkIndex {
public:
    // The buffers of an index (defined below).
    struct Storage;

    // Lists the walk of `module`. Given `reuse`, the index is built in the
    // buffers `reuse` holds and hands its buffers back there when it goes,
    // for the next index of the same caller.
    explicit WalkIndex(const Module& module, Storage* reuse = nullptr);
    ~WalkIndex();
    WalkIndex(const WalkIndex&) = delete;
    WalkIndex& operator=(const WalkIndex&) = delete;

    std::span<const WalkStep> steps() const { return {storage_.steps.data.get(), size_}; }
    std::uint32_t size() const { return size_; }
    const WalkStep& operator[](std::uint32_t i) const {
        assert(i < size_);
        return storage_.steps.data[i];
    }

    // Positions of the steps of one kind of statement or expression.
    std::span<const std::uint32_t> positions(StmtKind kind) const { return category(stmt_category(kind)); }
    std::span<const std::uint32_t> positions(ExprKind kind) const { return category(expr_category(kind)); }
    // Positions of the steps of an item other than a statement or an
    // expression (every kind of pattern and type parameter together).
    std::span<const std::uint32_t> positions(WalkItem item) const {
        assert(item != WalkItem::Stmt && item != WalkItem::Expr);
        return category(item_category(item));
    }

private:
    static constexpr std::size_t kStmtKinds = 0
#define STMT(k) +1
#include "python/syntax/ast_kinds.def"
#undef STMT
        ;
    static constexpr std::size_t kExprKinds = 0
#define EXPR(k) +1
#include "python/syntax/ast_kinds.def"
#undef EXPR
        ;
    static constexpr std::size_t kCategories = kStmtKinds + kExprKinds + 8;

    static std::size_t stmt_category(StmtKind kind) { return static_cast<std::size_t>(kind); }
    static std::size_t expr_category(ExprKind kind) { return kStmtKinds + static_cast<std::size_t>(kind); }
    static std::size_t item_category(WalkItem item) {
        return kStmtKinds + kExprKinds + static_cast<std::size_t>(item) - static_cast<std::size_t>(WalkItem::Parameters);
    }

    class Recorder;

public:
    // Each category's positions, in walk order.
    using PositionLists = std::array<detail::GrowingBuffer<std::uint32_t>, kCategories>;
    struct Storage {
        detail::GrowingBuffer<WalkStep> steps; // the first size_ are the steps
        PositionLists lists;                   // the first counts_[c] of lists[c] are category c's

        // The bytes held.
        std::size_t bytes() const {
            std::size_t total = steps.capacity * sizeof(WalkStep);
            for (const auto& list : lists) total += list.capacity * sizeof(std::uint32_t);
            return total;
        }
    };

private:
    std::span<const std::uint32_t> category(std::size_t c) const { return {storage_.lists[c].data.get(), counts_[c]}; }

    // The buffers grow without filling their new part.
    static_assert(std::is_trivially_default_constructible_v<WalkStep> && std::is_trivially_copyable_v<WalkStep>);

    Storage storage_;
    Storage* reuse_;
    std::uint32_t size_ = 0;
    std::array<std::uint32_t, kCategories> counts_{};
};

// Calls `visit(position)` for every position of the given lists (each in
// increasing order, such as WalkIndex::positions), in increasing order.
template <std::size_t N, class Visit>
void for_each_position(const std::array<std::span<const std::uint32_t>, N>& lists, Visit visit) {
    std::array<std::size_t, N> next{};
    while (true) {
        std::size_t best = N;
        for (std::size_t k = 0; k < N; ++k) {
            if (next[k] < lists[k].size() && (best == N || lists[k][next[k]] < lists[best][next[best]])) best = k;
        }
        if (best == N) return;
        visit(lists[best][next[best]++]);
    }
}

// The first index from `from` on whose position is at least `position`, in
// a list of positions in increasing order (such as WalkIndex::positions):
// doubling strides, then a binary search, so a short skip stays cheap.
inline std::size_t skip_to_position(std::span<const std::uint32_t> positions, std::size_t from,
                                    std::uint32_t position) {
    std::size_t stride = 1;
    std::size_t low = from;
    while (from < positions.size() && positions[from] < position) {
        low = from + 1;
        from += stride;
        stride *= 2;
    }
    const auto first = positions.begin() + static_cast<std::ptrdiff_t>(low);
    const auto last = positions.begin() + static_cast<std::ptrdiff_t>(std::min(from, positions.size()));
    return static_cast<std::size_t>(std::lower_bound(first, last, position) - positions.begin());
}

} // namespace kel::py
