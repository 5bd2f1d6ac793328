// The standard walk as templates over the visitor type.
//
// `walk_stmt_of(v, stmt)` and the other `walk_*_of` functions visit a
// node's children in the standard order documented in visitor.h, calling
// the hooks of `v` (visit_stmt, visit_expr, visit_opt, visit_body, ...).
// The walk_* functions of visitor.h are their instances for Visitor, whose
// hooks are virtual. `StaticVisitor<Derived>` is the same walker with the
// hooks resolved at compile time (the walk index's recorder uses it; a
// bare walk costs about the same either way, the cost being the reads of
// the tree rather than the calls).
#pragma once

// The walk helpers are small and called once per child: they are inlined
// into the hook that recurses, so that a step of the walk is one call.
#define KEL_WALK_INLINE [[gnu::always_inline]] inline

#include "python/syntax/ast.h"

namespace kel::py {

namespace walk_detail {

// Entries go through visit_opt, so a null one is skipped here instead of being dereferenced.
template <class V>
KEL_WALK_INLINE void visit_list(V& v, List<Expr*> exprs) {
    for (const Expr* e : exprs) v.visit_opt(e);
}

// Unlike visit_list this dereferences each entry unchecked, so a type parameter list must hold no
// null pointers.
template <class V>
KEL_WALK_INLINE void visit_type_params(V& v, List<TypeParam*> params) {
    for (const TypeParam* p : params) v.visit_type_param(*p);
}

// Clauses go in list order, so in `[c for r in m for c in r]` the target r is visited before the
// second clause reads it.
template <class V>
KEL_WALK_INLINE void visit_generators(V& v, List<Comprehension> generators) {
    for (const Comprehension& c : generators) v.visit_comprehension(c);
}

} // namespace walk_detail

// Visits the children of `stmt` but never calls visit_stmt on `stmt` itself, so a hook can call
// this on its own argument without looping. Going deeper is left to the hooks: a visit_stmt that
// doesn't call this ends the walk at that node. The switch has no default, so a kind without a
// case would have its children passed over silently.
template <class V>
KEL_WALK_INLINE void walk_stmt_of(V& v, const Stmt& stmt) {
    switch (stmt.kind) {
    case StmtKind::FunctionDef: {
        const auto& s = cast<FunctionDef>(stmt);
        walk_detail::visit_list(v, s.decorator_list);
        walk_detail::visit_type_params(v, s.type_params);
        // The arguments are dereferenced unchecked: a function without parameters still needs an
        // Arguments node.
        v.visit_parameters(*s.args);
        v.visit_opt(s.returns);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::ClassDef: {
        const auto& s = cast<ClassDef>(stmt);
        walk_detail::visit_list(v, s.decorator_list);
        walk_detail::visit_type_params(v, s.type_params);
        // Bases come before keywords: `class C(B, metaclass=M)` visits B, then the keyword holding
        // M, then the body.
        walk_detail::visit_list(v, s.bases);
        for (const Keyword& k : s.keywords) v.visit_keyword(k);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::Return:
        v.visit_opt(cast<Return>(stmt).value);
        return;
    case StmtKind::Delete:
        walk_detail::visit_list(v, cast<Delete>(stmt).targets);
        return;
    case StmtKind::Assign: {
        const auto& s = cast<Assign>(stmt);
        // The value comes before the targets, as Python evaluates it: `a = b = f()` visits f(), a,
        // b. A visitor that records bindings thus sees the reads on the right first.
        v.visit_opt(s.value);
        walk_detail::visit_list(v, s.targets);
        return;
    }
    case StmtKind::TypeAlias: {
        const auto& s = cast<TypeAlias>(stmt);
        // Here the value precedes the type parameters, the reverse of functions and classes. For
        // `type A[T] = list[T]` the use of T in the value is visited before T is declared, so a
        // visitor that resolves names must allow for that.
        v.visit_opt(s.value);
        walk_detail::visit_type_params(v, s.type_params);
        v.visit_opt(s.name);
        return;
    }
    case StmtKind::AugAssign: {
        const auto& s = cast<AugAssign>(stmt);
        // The target is visited once although `x += 1` both reads and writes x. A visitor that
        // tells the two apart has to do so in its own visit_stmt.
        v.visit_opt(s.value);
        v.visit_opt(s.target);
        return;
    }
    case StmtKind::AnnAssign: {
        const auto& s = cast<AnnAssign>(stmt);
        // A bare `x: int` has no value; visit_opt skips the null and the annotation and target
        // still follow.
        v.visit_opt(s.value);
        v.visit_opt(s.annotation);
        v.visit_opt(s.target);
        return;
    }
    case StmtKind::For: {
        const auto& s = cast<For>(stmt);
        v.visit_opt(s.iter);
        v.visit_opt(s.target);
        // Both blocks reach the same hook with nothing to tell them apart. A visitor that needs to
        // know which one is the `else` must handle the statement itself.
        v.visit_body(s.body);
        v.visit_body(s.orelse);
        return;
    }
    case StmtKind::While: {
        const auto& s = cast<While>(stmt);
        v.visit_opt(s.test);
        v.visit_body(s.body);
        v.visit_body(s.orelse);
        return;
    }
    case StmtKind::If: {
        const auto& s = cast<If>(stmt);
        v.visit_opt(s.test);
        v.visit_body(s.body);
        // The further branches are a flat list, not nested If nodes, so they add no depth to the
        // recursion. A clause with a null test still has its body visited.
        for (const IfClause& c : s.clauses) {
            v.visit_opt(c.test);
            v.visit_body(c.body);
        }
        return;
    }
    case StmtKind::With: {
        const auto& s = cast<With>(stmt);
        // Items finish one by one before the body: `with a as x, b as y` visits a, x, b, y.
        for (const WithItem& item : s.items) v.visit_with_item(item);
        v.visit_body(s.body);
        return;
    }
    case StmtKind::Match: {
        const auto& s = cast<Match>(stmt);
        v.visit_opt(s.subject);
        for (const MatchCase& c : s.cases) v.visit_match_case(c);
        return;
    }
    case StmtKind::Raise: {
        const auto& s = cast<Raise>(stmt);
        // A bare `raise` leaves both null and visits nothing.
        v.visit_opt(s.exc);
        v.visit_opt(s.cause);
        return;
    }
    case StmtKind::Try: {
        const auto& s = cast<Try>(stmt);
        // Source order, which is not the order of execution on each path: the handlers are visited
        // before `else` although a run takes at most one of the two.
        v.visit_body(s.body);
        for (const ExceptHandler& h : s.handlers) v.visit_except_handler(h);
        v.visit_body(s.orelse);
        v.visit_body(s.finalbody);
        return;
    }
    case StmtKind::Assert: {
        const auto& s = cast<Assert>(stmt);
        v.visit_opt(s.test);
        v.visit_opt(s.msg);
        return;
    }
    // The kind is called Expr but its node type is ExprStmt, because Expr is the base type of the
    // expressions.
    case StmtKind::Expr:
        v.visit_opt(cast<ExprStmt>(stmt).value);
        return;
    // No hook is called for the names these hold. A visitor that wants imported or global names
    // must read them in its own visit_stmt.
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
        return;
    }
}

// The counterpart of walk_stmt_of for expressions, with the same contract: children only, descent
// through the hooks, and no default case.
template <class V>
KEL_WALK_INLINE void walk_expr_of(V& v, const Expr& expr) {
    switch (expr.kind) {
    case ExprKind::BoolOp:
        walk_detail::visit_list(v, cast<BoolOp>(expr).values);
        return;
    case ExprKind::NamedExpr: {
        const auto& e = cast<NamedExpr>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.target);
        return;
    }
    case ExprKind::BinOp: {
        const auto& e = cast<BinOp>(expr);
        v.visit_opt(e.left);
        v.visit_opt(e.right);
        return;
    }
    case ExprKind::UnaryOp:
        v.visit_opt(cast<UnaryOp>(expr).operand);
        return;
    case ExprKind::Lambda: {
        const auto& e = cast<Lambda>(expr);
        v.visit_parameters(*e.args);
        v.visit_opt(e.body);
        return;
    }
    case ExprKind::IfExp: {
        const auto& e = cast<IfExp>(expr);
        // Evaluation order, not source order: `a if t else b` visits t, a, b.
        v.visit_opt(e.test);
        v.visit_opt(e.body);
        v.visit_opt(e.orelse);
        return;
    }
    case ExprKind::Dict:
        // Keys and values alternate. An entry with a null key, Python's form for `**other`, still
        // has its value visited.
        for (const DictItem& item : cast<Dict>(expr).items) {
            v.visit_opt(item.key);
            v.visit_opt(item.value);
        }
        return;
    case ExprKind::Set:
        walk_detail::visit_list(v, cast<Set>(expr).elts);
        return;
    case ExprKind::ListComp: {
        const auto& e = cast<ListComp>(expr);
        // The clauses come before the element, though the source has them after it. In `[x for x
        // in xs]` the walk meets xs, the target x, then the element x, so the binding is seen
        // before its use.
        walk_detail::visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::SetComp: {
        const auto& e = cast<SetComp>(expr);
        walk_detail::visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::DictComp: {
        const auto& e = cast<DictComp>(expr);
        walk_detail::visit_generators(v, e.generators);
        v.visit_opt(e.key);
        v.visit_opt(e.value);
        return;
    }
    case ExprKind::GeneratorExp: {
        const auto& e = cast<GeneratorExp>(expr);
        walk_detail::visit_generators(v, e.generators);
        v.visit_opt(e.elt);
        return;
    }
    case ExprKind::Await:
        v.visit_opt(cast<Await>(expr).value);
        return;
    case ExprKind::Yield:
        // Null for a bare `yield`, which then has no children.
        v.visit_opt(cast<Yield>(expr).value);
        return;
    case ExprKind::YieldFrom:
        v.visit_opt(cast<YieldFrom>(expr).value);
        return;
    case ExprKind::Compare: {
        const auto& e = cast<Compare>(expr);
        // Operators have no hook; `a < b < c` visits just a, b and c.
        v.visit_opt(e.left);
        walk_detail::visit_list(v, e.comparators);
        return;
    }
    case ExprKind::Call: {
        const auto& e = cast<Call>(expr);
        v.visit_opt(e.func);
        // All positional arguments precede all keywords, whatever their order in the source:
        // `f(k=1, *b)` visits f, b, then the keyword.
        walk_detail::visit_list(v, e.args);
        for (const Keyword& k : e.keywords) v.visit_keyword(k);
        return;
    }
    case ExprKind::FormattedValue: {
        const auto& e = cast<FormattedValue>(expr);
        // The format spec is an expression too, so the nested w in `{x:{w}}` is reached through
        // it.
        v.visit_opt(e.value);
        v.visit_opt(e.format_spec);
        return;
    }
    case ExprKind::Interpolation: {
        const auto& e = cast<Interpolation>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.format_spec);
        return;
    }
    case ExprKind::JoinedStr:
        walk_detail::visit_list(v, cast<JoinedStr>(expr).values);
        return;
    case ExprKind::TemplateStr:
        walk_detail::visit_list(v, cast<TemplateStr>(expr).values);
        return;
    // The leaves of the walk: a visitor meets them in visit_expr and nothing follows.
    case ExprKind::Constant:
    case ExprKind::Name:
        return;
    case ExprKind::Attribute:
        v.visit_opt(cast<Attribute>(expr).value);
        return;
    case ExprKind::Subscript: {
        const auto& e = cast<Subscript>(expr);
        v.visit_opt(e.value);
        v.visit_opt(e.slice);
        return;
    }
    case ExprKind::Starred:
        v.visit_opt(cast<Starred>(expr).value);
        return;
    case ExprKind::List:
        walk_detail::visit_list(v, cast<ListExpr>(expr).elts);
        return;
    case ExprKind::Tuple:
        walk_detail::visit_list(v, cast<Tuple>(expr).elts);
        return;
    case ExprKind::Slice: {
        // Omitted parts are null, so `a[1:]` visits only the lower bound of the slice.
        const auto& e = cast<Slice>(expr);
        v.visit_opt(e.lower);
        v.visit_opt(e.upper);
        v.visit_opt(e.step);
        return;
    }
    }
}

// All defaults come first, then all annotations, because they are two passes over the same lists.
// `def f(a: A = 1, *b: B, c: C = 2)` visits 1, 2, A, B, C. Parameters have no hook of their own,
// so a visitor that needs their names reads them in visit_parameters.
template <class V>
KEL_WALK_INLINE void walk_parameters_of(V& v, const Arguments& args) {
    for (const Arg& a : args.posonlyargs) v.visit_opt(a.default_value);
    for (const Arg& a : args.args) v.visit_opt(a.default_value);
    for (const Arg& a : args.kwonlyargs) v.visit_opt(a.default_value);
    for (const Arg& a : args.posonlyargs) v.visit_opt(a.annotation);
    for (const Arg& a : args.args) v.visit_opt(a.annotation);
    if (args.vararg != nullptr) v.visit_opt(args.vararg->annotation);
    for (const Arg& a : args.kwonlyargs) v.visit_opt(a.annotation);
    if (args.kwarg != nullptr) v.visit_opt(args.kwarg->annotation);
}

// A bare `except:` has a null type and only its body is visited. The name bound by `as` is not
// passed to a hook.
template <class V>
KEL_WALK_INLINE void walk_except_handler_of(V& v, const ExceptHandler& handler) {
    v.visit_opt(handler.type);
    v.visit_body(handler.body);
}

// The target comes before the conditions because they may read it: `for x in xs if x > 0` visits
// xs, x, then the comparison.
template <class V>
KEL_WALK_INLINE void walk_comprehension_of(V& v, const Comprehension& comp) {
    v.visit_opt(comp.iter);
    v.visit_opt(comp.target);
    walk_detail::visit_list(v, comp.ifs);
}

template <class V>
KEL_WALK_INLINE void walk_match_case_of(V& v, const MatchCase& match_case) {
    // visit_pattern takes a reference, so the null check has to be made here; the guard gets its
    // own from visit_opt.
    if (match_case.pattern != nullptr) v.visit_pattern(*match_case.pattern);
    v.visit_opt(match_case.guard);
    v.visit_body(match_case.body);
}

template <class V>
KEL_WALK_INLINE void walk_pattern_of(V& v, const Pattern& pattern) {
    // Sub-pattern lists must hold no null pointers, as each entry is dereferenced unchecked.
    auto visit_patterns = [&v](List<Pattern*> patterns) {
        for (const Pattern* p : patterns) v.visit_pattern(*p);
    };
    switch (pattern.kind) {
    case PatternKind::MatchValue:
        v.visit_opt(cast<MatchValue>(pattern).value);
        return;
    // Neither has child nodes to visit, so the name captured by `*rest` is seen only in
    // visit_pattern.
    case PatternKind::MatchSingleton:
    case PatternKind::MatchStar:
        return;
    case PatternKind::MatchSequence:
        visit_patterns(cast<MatchSequence>(pattern).patterns);
        return;
    case PatternKind::MatchMapping: {
        const auto& p = cast<MatchMapping>(pattern);
        // All keys, then all value patterns, unlike the pairs of a dict display: `{"a": p, "b":
        // q}` visits "a", "b", p, q.
        walk_detail::visit_list(v, p.keys);
        visit_patterns(p.patterns);
        return;
    }
    case PatternKind::MatchClass: {
        const auto& p = cast<MatchClass>(pattern);
        v.visit_opt(p.cls);
        visit_patterns(p.patterns);
        visit_patterns(p.kwd_patterns);
        return;
    }
    case PatternKind::MatchAs: {
        const auto& p = cast<MatchAs>(pattern);
        // Null for a plain capture such as `case x`, which has nothing below it.
        if (p.pattern != nullptr) v.visit_pattern(*p.pattern);
        return;
    }
    case PatternKind::MatchOr:
        visit_patterns(cast<MatchOr>(pattern).patterns);
        return;
    }
}

// Only a TypeVar has a bound, hence the cast that gives null for the other kinds; the default is
// read from the common base. `T: int = str` visits int, then str.
template <class V>
KEL_WALK_INLINE void walk_type_param_of(V& v, const TypeParam& param) {
    if (const auto* tv = dyn_cast<TypeVar>(&param)) v.visit_opt(tv->bound);
    v.visit_opt(param.default_value);
}

// Only the value is walked; the keyword's name is left to the hook.
template <class V>
KEL_WALK_INLINE void walk_keyword_of(V& v, const Keyword& keyword) { v.visit_opt(keyword.value); }

template <class V>
KEL_WALK_INLINE void walk_with_item_of(V& v, const WithItem& item) {
    v.visit_opt(item.context_expr);
    v.visit_opt(item.optional_vars);
}


// The walker of Visitor with its hooks bound at compile time. `Derived`
// hides the hooks it needs (with the same names and parameters, not
// `override`) and continues the walk with the matching walk_*_of(*this, ...)
// call, or StaticVisitor::visit_*(...) for the default.
template <class Derived>
class StaticVisitor {
public:
    // These defaults pass self(), not *this, so that the children come back to the hooks of
    // Derived. With *this, a hook hidden in Derived would be bypassed below the first default
    // step. The recursion is as deep as the tree is nested.
    void visit_stmt(const Stmt& stmt) { walk_stmt_of(self(), stmt); }
    void visit_expr(const Expr& expr) { walk_expr_of(self(), expr); }
    void visit_parameters(const Arguments& args) { walk_parameters_of(self(), args); }
    void visit_except_handler(const ExceptHandler& handler) { walk_except_handler_of(self(), handler); }
    void visit_comprehension(const Comprehension& comp) { walk_comprehension_of(self(), comp); }
    void visit_match_case(const MatchCase& match_case) { walk_match_case_of(self(), match_case); }
    void visit_pattern(const Pattern& pattern) { walk_pattern_of(self(), pattern); }
    void visit_type_param(const TypeParam& param) { walk_type_param_of(self(), param); }
    void visit_keyword(const Keyword& keyword) { walk_keyword_of(self(), keyword); }
    void visit_with_item(const WithItem& item) { walk_with_item_of(self(), item); }

    // Visits each statement of a list in order.
    KEL_WALK_INLINE void visit_body(List<Stmt*> body) {
        // Statements are dereferenced unchecked, so a body may be empty but must hold no null.
        for (const Stmt* stmt : body) self().visit_stmt(*stmt);
    }
    // Visits an optional expression.
    KEL_WALK_INLINE void visit_opt(const Expr* expr) {
        // The one null check for expressions: a visit_expr hook gets a reference and need not test
        // for absence.
        if (expr != nullptr) self().visit_expr(*expr);
    }
    // Goes through self() so that a visit_body hidden in Derived also sees the top-level
    // statements.
    void visit_module(const Module& module) { self().visit_body(module.body); }

private:
    // Valid only when the object really is a Derived, that is, when the class passes itself as the
    // template argument; any other type makes the cast undefined behaviour.
    Derived& self() { return static_cast<Derived&>(*this); }
};

} // namespace kel::py
