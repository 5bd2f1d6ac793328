// The depth of a whole tree in the levels of CPython's tree.
#include "python/syntax/parser_depth.h"

namespace kel::py::detail {

namespace {

// Walks the statements and patterns of a module, which are few levels deep
// (blocks nest at most 100 deep), and takes each expression's depth from its
// height. `level` is always the level of the node being looked at.
class TreeDepth {
public:
    explicit TreeDepth(unsigned limit) : limit_(limit) {}

    // Returns the first expression found over the limit, which need not be the deepest one. The
    // module itself is level 1, so its statements start at level 2. `found_` is not reset here, so
    // one walker serves one module.
    const Expr* deepest_over_limit(const Module& module) {
        body(module.body, 2);
        return found_;
    }

private:
    void expr(const Expr* e, unsigned level) {
        // Height counts the expression itself, so one of height 3 at level 5 has its deepest node
        // at level 5 + 3 - 1 = 7: over a limit of 6, within a limit of 7. The null test lets
        // callers pass optional children unchecked, and the test on `found_` keeps the first hit
        // from being replaced.
        if (e != nullptr && found_ == nullptr && level + e->height - 1 > limit_) found_ = e;
    }
    void exprs(List<Expr*> list, unsigned level) {
        for (const Expr* e : list) expr(e, level);
    }
    void body(List<Stmt*> stmts, unsigned level) {
        for (const Stmt* s : stmts) stmt(*s, level);
    }
    void type_params(List<TypeParam*> params, unsigned level) {
        for (const TypeParam* p : params) {
            // `level` is the type parameter's own level, so its bound and its default both sit one
            // further down.
            if (const auto* v = dyn_cast<TypeVar>(p)) expr(v->bound, level + 1);
            expr(p->default_value, level + 1);
        }
    }
    // A parameter list at `level`: its defaults one level down, its
    // parameters one level down and their annotations under them.
    void parameters(const Arguments& a, unsigned level) {
        auto args = [&](List<Arg> list) {
            for (const Arg& arg : list) {
                expr(arg.default_value, level + 1);
                expr(arg.annotation, level + 2);
            }
        };
        // The groups go one after another, not in source order: for `*args: A, k: B` the
        // annotation of `k` is measured before that of `args`. With several expressions over the
        // limit, this order decides which one is returned.
        args(a.posonlyargs);
        args(a.args);
        args(a.kwonlyargs);
        if (a.vararg != nullptr) expr(a.vararg->annotation, level + 2);
        if (a.kwarg != nullptr) expr(a.kwarg->annotation, level + 2);
    }
    void pattern(const Pattern* p, unsigned level) {
        // The pattern inside a MatchAs may be null, as when `case x` just binds a name, so the
        // recursion ends here rather than with a test at each call.
        if (p == nullptr || found_ != nullptr) return;
        switch (p->kind) {
        case PatternKind::MatchValue: expr(cast<MatchValue>(p)->value, level + 1); return;
        case PatternKind::MatchSingleton:
        case PatternKind::MatchStar: return;
        case PatternKind::MatchSequence:
            for (const Pattern* q : cast<MatchSequence>(p)->patterns) pattern(q, level + 1);
            return;
        case PatternKind::MatchMapping: {
            const auto* m = cast<MatchMapping>(p);
            exprs(m->keys, level + 1);
            for (const Pattern* q : m->patterns) pattern(q, level + 1);
            return;
        }
        case PatternKind::MatchClass: {
            const auto* c = cast<MatchClass>(p);
            expr(c->cls, level + 1);
            for (const Pattern* q : c->patterns) pattern(q, level + 1);
            for (const Pattern* q : c->kwd_patterns) pattern(q, level + 1);
            return;
        }
        case PatternKind::MatchAs: pattern(cast<MatchAs>(p)->pattern, level + 1); return;
        case PatternKind::MatchOr:
            for (const Pattern* q : cast<MatchOr>(p)->patterns) pattern(q, level + 1);
            return;
        }
    }

    void stmt(const Stmt& s, unsigned level) {
        if (found_ != nullptr) return;
        const unsigned child = level + 1;
        switch (s.kind) {
        case StmtKind::FunctionDef: {
            const auto& f = cast<FunctionDef>(s);
            exprs(f.decorator_list, child);
            type_params(f.type_params, child);
            // The parameter list is dereferenced without a test, so a FunctionDef must carry one
            // even when it has no parameters.
            parameters(*f.args, child);
            expr(f.returns, child);
            body(f.body, child);
            return;
        }
        case StmtKind::ClassDef: {
            const auto& c = cast<ClassDef>(s);
            exprs(c.decorator_list, child);
            type_params(c.type_params, child);
            exprs(c.bases, child);
            // A keyword is a level of its own at `child`, which puts its value at `child + 1`,
            // while a base sits directly at `child`.
            for (const Keyword& k : c.keywords) expr(k.value, child + 1);
            body(c.body, child);
            return;
        }
        case StmtKind::Return: expr(cast<Return>(s).value, child); return;
        case StmtKind::Delete: exprs(cast<Delete>(s).targets, child); return;
        case StmtKind::Assign:
            exprs(cast<Assign>(s).targets, child);
            expr(cast<Assign>(s).value, child);
            return;
        case StmtKind::TypeAlias: {
            const auto& t = cast<TypeAlias>(s);
            expr(t.name, child);
            type_params(t.type_params, child);
            expr(t.value, child);
            return;
        }
        case StmtKind::AugAssign:
            expr(cast<AugAssign>(s).target, child);
            expr(cast<AugAssign>(s).value, child);
            return;
        case StmtKind::AnnAssign: {
            const auto& a = cast<AnnAssign>(s);
            expr(a.target, child);
            expr(a.annotation, child);
            expr(a.value, child);
            return;
        }
        case StmtKind::For: {
            const auto& f = cast<For>(s);
            expr(f.target, child);
            expr(f.iter, child);
            body(f.body, child);
            body(f.orelse, child);
            return;
        }
        case StmtKind::While: {
            const auto& w = cast<While>(s);
            expr(w.test, child);
            body(w.body, child);
            body(w.orelse, child);
            return;
        }
        case StmtKind::If: {
            // CPython nests each elif as an If in the orelse of the one
            // before, and an else's statements in the orelse of the last.
            const auto& i = cast<If>(s);
            expr(i.test, child);
            body(i.body, child);
            // `at` is the level of the If that owns the current clause. For an `if` at level 2,
            // the first `elif` is an If at level 3 with test and body at 4, and a second is at
            // level 4 with test and body at 5. An `else` after that has no test, adds no If and
            // leaves `at` at 4, so its statements are at level 5.
            unsigned at = level;
            for (const IfClause& c : i.clauses) {
                if (c.test != nullptr) {
                    ++at;
                    expr(c.test, at + 1);
                }
                body(c.body, at + 1);
            }
            return;
        }
        case StmtKind::With: {
            const auto& w = cast<With>(s);
            for (const WithItem& item : w.items) {
                // The with-item stands at `child`, between the statement and its expressions; the
                // body has no such level in between.
                expr(item.context_expr, child + 1);
                expr(item.optional_vars, child + 1);
            }
            body(w.body, child);
            return;
        }
        case StmtKind::Match: {
            const auto& m = cast<Match>(s);
            expr(m.subject, child);
            for (const MatchCase& c : m.cases) {
                // The case stands at `child`, so its pattern, guard and body are all one level
                // below it. A case without a guard passes null.
                pattern(c.pattern, child + 1);
                expr(c.guard, child + 1);
                body(c.body, child + 1);
            }
            return;
        }
        case StmtKind::Raise:
            expr(cast<Raise>(s).exc, child);
            expr(cast<Raise>(s).cause, child);
            return;
        case StmtKind::Try: {
            const auto& t = cast<Try>(s);
            body(t.body, child);
            for (const ExceptHandler& h : t.handlers) {
                expr(h.type, child + 1);
                body(h.body, child + 1);
            }
            body(t.orelse, child);
            body(t.finalbody, child);
            return;
        }
        case StmtKind::Assert:
            expr(cast<Assert>(s).test, child);
            expr(cast<Assert>(s).msg, child);
            return;
        case StmtKind::Expr: expr(cast<ExprStmt>(s).value, child); return;
        // There is no expression to measure in these statements, so they cannot be the cause of a
        // hit.
        case StmtKind::Import:
        case StmtKind::ImportFrom:
        case StmtKind::Global:
        case StmtKind::Nonlocal:
        case StmtKind::Pass:
        case StmtKind::Break:
        case StmtKind::Continue: return;
        }
    }

    unsigned limit_;
    // Doubles as the stop flag: once it is set, stmt(), pattern() and expr() do nothing more, and
    // the walk unwinds quickly.
    const Expr* found_ = nullptr;
};

} // namespace

const Expr* expression_too_deep(const Module& module, unsigned max_depth) {
    return TreeDepth(max_depth).deepest_over_limit(module);
}

} // namespace kel::py::detail
