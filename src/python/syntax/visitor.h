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
//   format spec, in source order (FormattedValue/Interpolation: value, then
//   format_spec).
// - Patterns: MatchValue its value; MatchSequence/MatchOr each pattern;
//   MatchMapping each key then each pattern; MatchClass the class, then
//   positional patterns, then keyword patterns; MatchAs its pattern.
// - Type parameters: bound, then default.
// Parameter defaults, in "parameter order", are positional-only, regular,
// keyword-only (the `*` and `**` parameters have none); annotations follow
// in the order posonly, regular, *args, keyword-only, **kwargs.
#pragma once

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

} // namespace kel::py
