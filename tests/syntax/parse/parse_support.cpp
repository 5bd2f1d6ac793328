/*
 * Turns a parsed Python syntax tree into strings that tests can compare, through three separate
 * walks. One prints the structure of a statement, expression or pattern as nested text, one lists
 * the source text behind each recorded range, and one checks that ranges nest, follow source order
 * and respect token edges, giving an empty string on success or the first problem found. The walks
 * share no state, but all cut text out of the source by range, so the source passed in must be the
 * very text the tree was parsed from. The printer and the checker recurse by hand over node kinds,
 * while the span listing relies on the visitor's walk functions to reach children.
 */
#include "syntax/parse/parse_support.h"

#include <algorithm>

#include "python/syntax/visitor.h"

namespace kel::py::testing {

namespace {

// Ranges are half-open, so 4..7 yields the three bytes at 4, 5 and 6. substr clamps a length that
// runs past the end, but throws std::out_of_range when the start itself lies beyond the source.
std::string_view slice(std::string_view source, Range r) { return source.substr(r.start, r.end - r.start); }

const char* op_name(Operator op) {
    // Indexed by the numeric value of the enumerator, so the entries must stay in the declaration
    // order of Operator. A new operator needs an entry at the matching position, otherwise later
    // names shift or the index leaves the array.
    static const char* const names[] = {"Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow",
                                        "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
    return names[static_cast<int>(op)];
}

const char* cmp_name(CmpOperator op) {
    // Same positional rule as in op_name: entry n names the CmpOperator with value n.
    static const char* const names[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
    return names[static_cast<int>(op)];
}

const char* unary_name(UnaryOperator op) {
    static const char* const names[] = {"Invert", "Not", "UAdd", "USub"};
    return names[static_cast<int>(op)];
}

// Loads get no suffix, so ordinary reads stay short and just the targets stand out: in `a = b` the
// names print as `a:S` and `b`, and in `del a` the name prints as `a:D`.
std::string ctx_suffix(ExprContext ctx) {
    switch (ctx) {
    case ExprContext::Load: return "";
    case ExprContext::Store: return ":S";
    case ExprContext::Del: return ":D";
    }
    // Reached just for a value outside the three enumerators; the switch has no default so that
    // compilers can warn when an enumerator is added and not handled.
    return "";
}

class ShapePrinter {
public:
    // Keeps a view, not a copy, so the source must outlive the printer.
    explicit ShapePrinter(std::string_view source) : source_(source) {}

    // Builds the text bottom-up: each case prints its children by recursion and wraps them with
    // call(). Grouping therefore shows precedence, as in `a + b * c`, which gives `Add(a Mult(b
    // c))`.
    std::string expr(const Expr* e) {
        // An absent optional part prints as a dash instead of vanishing, so the parts after it
        // keep their position. A bare `return` gives `Return(-)`, and `x[1:]` gives `Subscript(x
        // Slice(1 - -))`.
        if (e == nullptr) return "-";
        switch (e->kind) {
        case ExprKind::BoolOp: {
            const auto* x = cast<BoolOp>(e);
            return call(x->op == BoolOperator::And ? "And" : "Or", exprs(x->values));
        }
        case ExprKind::NamedExpr: {
            const auto* x = cast<NamedExpr>(e);
            return call("Walrus", expr(x->target) + " " + expr(x->value));
        }
        case ExprKind::BinOp: {
            const auto* x = cast<BinOp>(e);
            return call(op_name(x->op), expr(x->left) + " " + expr(x->right));
        }
        case ExprKind::UnaryOp: {
            const auto* x = cast<UnaryOp>(e);
            return call(unary_name(x->op), expr(x->operand));
        }
        case ExprKind::Lambda: {
            const auto* x = cast<Lambda>(e);
            return call("Lambda", args(x->args) + " " + expr(x->body));
        }
        case ExprKind::IfExp: {
            const auto* x = cast<IfExp>(e);
            // Printed with the test first, although the source order is body, test, orelse: `a if
            // c else b` gives `IfExp(c a b)`.
            return call("IfExp", expr(x->test) + " " + expr(x->body) + " " + expr(x->orelse));
        }
        case ExprKind::Dict: {
            std::string out;
            for (const DictItem& item : cast<Dict>(e)->items) {
                if (!out.empty()) out += " ";
                // A null key marks a `**` unpacking, so `{**a, b: 1}` gives `Dict(**a b:1)`. The
                // key has to be tested here, because expr() would turn the null into a dash.
                out += item.key == nullptr ? std::string("**") + expr(item.value) : expr(item.key) + ":" + expr(item.value);
            }
            return call("Dict", out);
        }
        case ExprKind::Set: return call("Set", exprs(cast<Set>(e)->elts));
        case ExprKind::ListComp: {
            const auto* x = cast<ListComp>(e);
            // No space is added between the element and the clauses, because comps() starts each
            // clause with one.
            return call("ListComp", expr(x->elt) + comps(x->generators));
        }
        case ExprKind::SetComp: {
            const auto* x = cast<SetComp>(e);
            return call("SetComp", expr(x->elt) + comps(x->generators));
        }
        case ExprKind::DictComp: {
            const auto* x = cast<DictComp>(e);
            return call("DictComp", expr(x->key) + ":" + expr(x->value) + comps(x->generators));
        }
        case ExprKind::GeneratorExp: {
            const auto* x = cast<GeneratorExp>(e);
            return call("GeneratorExp", expr(x->elt) + comps(x->generators));
        }
        case ExprKind::Await: return call("Await", expr(cast<Await>(e)->value));
        case ExprKind::Yield: return call("Yield", expr(cast<Yield>(e)->value));
        case ExprKind::YieldFrom: return call("YieldFrom", expr(cast<YieldFrom>(e)->value));
        case ExprKind::Compare: {
            const auto* x = cast<Compare>(e);
            std::string out = expr(x->left);
            // ops and comparators run in parallel, with the operator at i standing before the
            // comparator at i. A chain stays one flat node: `a < b <= c` gives `Compare(a Lt b LtE
            // c)`.
            for (std::size_t i = 0; i < x->ops.size(); ++i) {
                out += std::string(" ") + cmp_name(x->ops[i]) + " " + expr(x->comparators[i]);
            }
            return call("Compare", out);
        }
        case ExprKind::Call: {
            const auto* x = cast<Call>(e);
            // Positional and keyword arguments get separate brackets, printed even when empty, so
            // `f()` gives `Call(f [] [])` and `f(x, k=1)` gives `Call(f [x] [k=1])`. The relative
            // source order of the two groups is not visible in the result.
            std::string out = expr(x->func) + " [" + exprs(x->args) + "] [" + keywords(x->keywords) + "]";
            return call("Call", out);
        }
        case ExprKind::FormattedValue: {
            const auto* x = cast<FormattedValue>(e);
            // The three slots are value, conversion and format spec, with a dash for a missing
            // one: `{x!r}` gives `FV(x r -)`.
            return call("FV", expr(x->value) + " " + conversion(x->conversion) + " " + expr(x->format_spec));
        }
        case ExprKind::Interpolation: {
            const auto* x = cast<Interpolation>(e);
            return call("Interp", expr(x->value) + " " + conversion(x->conversion) + " " + expr(x->format_spec));
        }
        case ExprKind::JoinedStr: return call("JoinedStr", exprs(cast<JoinedStr>(e)->values));
        case ExprKind::TemplateStr: return call("TemplateStr", exprs(cast<TemplateStr>(e)->values));
        // Constants print as written in the source, not as decoded values, so `0x10` stays `0x10`
        // and a string keeps its quotes and escapes. A wrong range on a constant therefore shows
        // up in the shape as well.
        case ExprKind::Constant: return std::string(slice(source_, e->range));
        case ExprKind::Attribute: {
            const auto* x = cast<Attribute>(e);
            // The suffix goes after the closing parenthesis because the context belongs to the
            // whole attribute, not to the object it is read from. As a target, `a.b` gives
            // `Attribute(a .b):S`, with the inner `a` still a load.
            return call("Attribute", expr(x->value) + " ." + std::string(x->attr.name)) + ctx_suffix(x->ctx);
        }
        case ExprKind::Subscript: {
            const auto* x = cast<Subscript>(e);
            return call("Subscript", expr(x->value) + " " + expr(x->slice)) + ctx_suffix(x->ctx);
        }
        case ExprKind::Starred: {
            const auto* x = cast<Starred>(e);
            return call("Starred", expr(x->value)) + ctx_suffix(x->ctx);
        }
        case ExprKind::Name: {
            const auto* x = cast<Name>(e);
            return std::string(x->id) + ctx_suffix(x->ctx);
        }
        case ExprKind::List: {
            const auto* x = cast<ListExpr>(e);
            return call("List", exprs(x->elts)) + ctx_suffix(x->ctx);
        }
        case ExprKind::Tuple: {
            const auto* x = cast<Tuple>(e);
            // `/P` separates `(a, b)` from `a, b`, two spellings whose elements are otherwise the
            // same.
            return call(x->parenthesized ? "Tuple/P" : "Tuple", exprs(x->elts)) + ctx_suffix(x->ctx);
        }
        case ExprKind::Slice: {
            const auto* x = cast<Slice>(e);
            return call("Slice", expr(x->lower) + " " + expr(x->upper) + " " + expr(x->step));
        }
        }
        // Reached for a kind that no case handles, so a new node kind shows up as a question mark
        // in the output.
        return "?";
    }

    // The statement must not be null: unlike expr() and pattern(), this reads the kind straight
    // away. Optional children are still fine, since they go through expr().
    std::string stmt(const Stmt* s) {
        switch (s->kind) {
        case StmtKind::FunctionDef: {
            const auto* x = cast<FunctionDef>(s);
            // The slots are name, decorators, type parameters, parameters, return annotation and
            // body. `def f(a): pass` gives `Def(f [] [] Args(a) - [Pass])`.
            return call(x->is_async ? "AsyncDef" : "Def", std::string(x->name.name) + " [" + exprs(x->decorator_list) +
                                                               "] [" + type_params(x->type_params) + "] " +
                                                               args(x->args) + " " + expr(x->returns) + " " +
                                                               body(x->body));
        }
        case StmtKind::ClassDef: {
            const auto* x = cast<ClassDef>(s);
            // The four bracket groups before the body are decorators, type parameters, bases and
            // keywords, so `class C(B, metaclass=M): pass` gives `Class(C [] [] [B] [metaclass=M]
            // [Pass])`.
            return call("Class", std::string(x->name.name) + " [" + exprs(x->decorator_list) + "] [" +
                                     type_params(x->type_params) + "] [" + exprs(x->bases) + "] [" +
                                     keywords(x->keywords) + "] " + body(x->body));
        }
        case StmtKind::Return: return call("Return", expr(cast<Return>(s)->value));
        case StmtKind::Delete: return call("Delete", exprs(cast<Delete>(s)->targets));
        case StmtKind::Assign: {
            const auto* x = cast<Assign>(s);
            // The targets are bracketed because chained assignment has several: `a = b = 1` gives
            // `Assign([a:S b:S] 1)`.
            return call("Assign", "[" + exprs(x->targets) + "] " + expr(x->value));
        }
        case StmtKind::TypeAlias: {
            const auto* x = cast<TypeAlias>(s);
            return call("TypeAlias", expr(x->name) + " [" + type_params(x->type_params) + "] " + expr(x->value));
        }
        case StmtKind::AugAssign: {
            const auto* x = cast<AugAssign>(s);
            return call("AugAssign", expr(x->target) + " " + op_name(x->op) + " " + expr(x->value));
        }
        case StmtKind::AnnAssign: {
            const auto* x = cast<AnnAssign>(s);
            // A declaration without a value keeps a dash in the value slot, so `x: int` with the
            // flag set gives `AnnAssign(x:S int - simple)`. When the flag is clear the trailing
            // word is left out.
            return call("AnnAssign", expr(x->target) + " " + expr(x->annotation) + " " + expr(x->value) +
                                         (x->simple ? " simple" : ""));
        }
        case StmtKind::For: {
            const auto* x = cast<For>(s);
            // Both bodies are printed, so a loop without an else part ends in `[]`.
            return call(x->is_async ? "AsyncFor" : "For",
                        expr(x->target) + " " + expr(x->iter) + " " + body(x->body) + " " + body(x->orelse));
        }
        case StmtKind::While: {
            const auto* x = cast<While>(s);
            return call("While", expr(x->test) + " " + body(x->body) + " " + body(x->orelse));
        }
        case StmtKind::If: {
            const auto* x = cast<If>(s);
            std::string out = expr(x->test) + " " + body(x->body);
            for (const IfClause& c : x->clauses) {
                // The clauses form a flat list in which a null test marks the else. `if a`, `elif
                // b`, `else`, each with a `pass`, gives `If(a [Pass] elif(b [Pass])
                // else([Pass]))`, with no nesting for the elif.
                out += " " + (c.test != nullptr ? call("elif", expr(c.test) + " " + body(c.body)) : call("else", body(c.body)));
            }
            return call("If", out);
        }
        case StmtKind::With: {
            const auto* x = cast<With>(s);
            std::string items;
            for (const WithItem& item : x->items) {
                if (!items.empty()) items += " ";
                // An item without a target prints as the context expression alone, with no dash:
                // `with a, b as c: pass` gives `With([a b as c:S] [Pass])`.
                items += item.optional_vars == nullptr ? expr(item.context_expr)
                                                       : expr(item.context_expr) + " as " + expr(item.optional_vars);
            }
            return call(x->is_async ? "AsyncWith" : "With", "[" + items + "] " + body(x->body));
        }
        case StmtKind::Match: {
            const auto* x = cast<Match>(s);
            std::string out = expr(x->subject);
            for (const MatchCase& c : x->cases) {
                // The guard appears just when there is one, placed between the pattern and the
                // body as in the source.
                out += " " + call("case", pattern(c.pattern) + (c.guard != nullptr ? " if " + expr(c.guard) : "") + " " +
                                              body(c.body));
            }
            return call("Match", out);
        }
        case StmtKind::Raise: {
            const auto* x = cast<Raise>(s);
            return call("Raise", expr(x->exc) + " " + expr(x->cause));
        }
        case StmtKind::Try: {
            const auto* x = cast<Try>(s);
            std::string out = body(x->body);
            for (const ExceptHandler& h : x->handlers) {
                out += " " + call("except", expr(h.type) + (h.name.present() ? " as " + std::string(h.name.name) : "") +
                                                " " + body(h.body));
            }
            // The else and finally bodies are printed even when empty, which keeps them apart:
            // with one handler and neither of them, the text is `Try([Pass] except(E as e [Pass])
            // [] [])`.
            out += " " + body(x->orelse) + " " + body(x->finalbody);
            return call(x->is_star ? "TryStar" : "Try", out);
        }
        case StmtKind::Assert: {
            const auto* x = cast<Assert>(s);
            return call("Assert", expr(x->test) + " " + expr(x->msg));
        }
        case StmtKind::Import: return call("Import", aliases(cast<Import>(s)->names));
        case StmtKind::ImportFrom: {
            const auto* x = cast<ImportFrom>(s);
            // A missing module name prints as a dash, and the number after it is the relative
            // level: `from . import x` gives `ImportFrom(- 1 [x])`.
            return call("ImportFrom", std::string(x->module.present() ? x->module.name : "-") + " " +
                                          std::to_string(x->level) + " [" + aliases(x->names) + "]");
        }
        case StmtKind::Global:
        case StmtKind::Nonlocal: {
            // One type serves to read the names of both kinds, so static_cast is used here in
            // place of the cast helper; from then on s->kind alone tells the two apart.
            const auto* x = static_cast<const Global*>(s);
            std::string out;
            for (const Ident& n : x->names) out += std::string(out.empty() ? "" : " ") + std::string(n.name);
            return call(s->kind == StmtKind::Global ? "Global" : "Nonlocal", out);
        }
        case StmtKind::Expr: return call("Expr", expr(cast<ExprStmt>(s)->value));
        case StmtKind::Pass: return "Pass";
        case StmtKind::Break: return "Break";
        case StmtKind::Continue: return "Continue";
        }
        return "?";
    }

    std::string pattern(const Pattern* p) {
        // Covers a null pattern passed in directly. MatchAs tests its own sub-pattern first, so a
        // plain capture does not print a dash.
        if (p == nullptr) return "-";
        switch (p->kind) {
        case PatternKind::MatchValue: return call("Value", expr(cast<MatchValue>(p)->value));
        case PatternKind::MatchSingleton: {
            ConstantKind v = cast<MatchSingleton>(p)->value;
            // Anything other than None and True prints as False, so the node is expected to hold
            // one of those three kinds.
            return call("Singleton", v == ConstantKind::None ? "None" : v == ConstantKind::True ? "True" : "False");
        }
        case PatternKind::MatchSequence: return call("Seq", patterns(cast<MatchSequence>(p)->patterns));
        case PatternKind::MatchMapping: {
            const auto* x = cast<MatchMapping>(p);
            std::string out;
            // keys[i] belongs to patterns[i], so both lists must have the same length. The rest
            // name is held apart from them and comes last: `{1: x, **r}` gives `Map(1:x **r)`.
            for (std::size_t i = 0; i < x->keys.size(); ++i) {
                out += std::string(out.empty() ? "" : " ") + expr(x->keys[i]) + ":" + pattern(x->patterns[i]);
            }
            if (x->rest.present()) out += std::string(out.empty() ? "**" : " **") + std::string(x->rest.name);
            return call("Map", out);
        }
        case PatternKind::MatchClass: {
            const auto* x = cast<MatchClass>(p);
            std::string kw;
            // Names and their patterns are parallel lists too. Positional patterns get a bracket
            // of their own, so `P(a, k=b)` gives `ClassP(P [a] [k=b])`.
            for (std::size_t i = 0; i < x->kwd_attrs.size(); ++i) {
                kw += std::string(kw.empty() ? "" : " ") + std::string(x->kwd_attrs[i].name) + "=" + pattern(x->kwd_patterns[i]);
            }
            return call("ClassP", expr(x->cls) + " [" + patterns(x->patterns) + "] [" + kw + "]");
        }
        case PatternKind::MatchStar: {
            const auto* x = cast<MatchStar>(p);
            // A star without a name is the wildcard `*_`.
            return std::string("*") + std::string(x->name.present() ? x->name.name : "_");
        }
        case PatternKind::MatchAs: {
            const auto* x = cast<MatchAs>(p);
            // One node kind covers three spellings: with neither name nor sub-pattern it prints
            // `_`, with a name alone it prints that name, and with both, as in `1 as x`, it gives
            // `As(Value(1) x)`.
            std::string name = x->name.present() ? std::string(x->name.name) : "_";
            return x->pattern == nullptr ? name : call("As", pattern(x->pattern) + " " + name);
        }
        case PatternKind::MatchOr: return call("OrP", patterns(cast<MatchOr>(p)->patterns));
        }
        return "?";
    }

private:
    static std::string call(std::string_view kind, const std::string& inner) {
        return std::string(kind) + "(" + inner + ")";
    }
    // The conversion is held as a character code, with a negative value for none: 114 becomes `r`,
    // and -1 becomes a dash.
    static std::string conversion(int c) { return c < 0 ? "-" : std::string(1, static_cast<char>(c)); }

    // Joins with single spaces and returns an empty string for an empty list; callers that must
    // show an empty list add the brackets themselves.
    std::string exprs(List<Expr*> list) {
        std::string out;
        for (const Expr* e : list) out += std::string(out.empty() ? "" : " ") + expr(e);
        return out;
    }
    std::string patterns(List<Pattern*> list) {
        std::string out;
        for (const Pattern* p : list) out += std::string(out.empty() ? "" : " ") + pattern(p);
        return out;
    }
    std::string body(List<Stmt*> list) {
        std::string out = "[";
        // The text starts out holding the opening bracket, so a size of 1, not emptiness, marks
        // the first statement. An empty list gives `[]`.
        for (const Stmt* s : list) out += std::string(out.size() == 1 ? "" : " ") + stmt(s);
        return out + "]";
    }
    std::string keywords(List<Keyword> list) {
        std::string out;
        for (const Keyword& k : list) {
            // A keyword without a name is a `**` unpacking in a call, so `f(k=1, **d)` lists `k=1
            // **d`.
            out += std::string(out.empty() ? "" : " ") +
                   (k.arg.present() ? std::string(k.arg.name) + "=" + expr(k.value) : std::string("**") + expr(k.value));
        }
        return out;
    }
    std::string aliases(List<Alias> list) {
        std::string out;
        for (const Alias& a : list) {
            out += std::string(out.empty() ? "" : " ") + std::string(a.name.name) +
                   (a.asname.present() ? " as " + std::string(a.asname.name) : "");
        }
        return out;
    }
    // Each clause begins with a space so the result can be appended to the element directly, and
    // an element followed by no clauses gains no trailing space. `[x for x in y if z]` gives
    // `ListComp(x for x:S in y if z)`; further clauses follow in list order.
    std::string comps(List<Comprehension> list) {
        std::string out;
        for (const Comprehension& c : list) {
            out += std::string(c.is_async ? " async for " : " for ") + expr(c.target) + " in " + expr(c.iter);
            for (const Expr* cond : c.ifs) out += " if " + expr(cond);
        }
        return out;
    }
    // Uses the source spelling without spaces, so `a: int = 1` gives `a:int=1`. Missing parts are
    // left out instead of dashed.
    std::string arg(const Arg& a) {
        std::string out(a.name.name);
        if (a.annotation != nullptr) out += ":" + expr(a.annotation);
        if (a.default_value != nullptr) out += "=" + expr(a.default_value);
        return out;
    }
    // Rebuilds the signature in source order, including the separators that the tree holds just
    // implicitly: `a, /, b, *, c` gives `Args(a / b * c)`. The pointer must not be null; an empty
    // signature gives `Args()`.
    std::string args(const Arguments* a) {
        std::string out;
        auto add = [&out](const std::string& part) { out += std::string(out.empty() ? "" : " ") + part; };
        for (const Arg& x : a->posonlyargs) add(arg(x));
        // The slash follows the last positional-only parameter, so it is needed just when there is
        // one.
        if (!a->posonlyargs.empty()) add("/");
        for (const Arg& x : a->args) add(arg(x));
        if (a->vararg != nullptr) {
            // A named star parameter already ends the positional ones. The bare star is added just
            // when keyword-only parameters exist without it; otherwise `*, c` would print the same
            // as a plain `c`.
            add(std::string("*") + arg(*a->vararg));
        } else if (!a->kwonlyargs.empty()) {
            add("*");
        }
        for (const Arg& x : a->kwonlyargs) add(arg(x));
        if (a->kwarg != nullptr) add(std::string("**") + arg(*a->kwarg));
        return call("Args", out);
    }
    std::string type_params(List<TypeParam*> list) {
        std::string out;
        for (const TypeParam* p : list) {
            std::string one;
            // An ordinary type variable gets no prefix, so `[T: int, *Ts, **P]` gives `T:int *Ts
            // **P`. Bounds are looked up through TypeVar, while defaults are read from the common
            // base.
            if (p->kind == TypeParamKind::TypeVarTuple) one = "*";
            if (p->kind == TypeParamKind::ParamSpec) one = "**";
            one += std::string(p->name.name);
            if (const auto* tv = dyn_cast<TypeVar>(p); tv != nullptr && tv->bound != nullptr) one += ":" + expr(tv->bound);
            if (p->default_value != nullptr) one += "=" + expr(p->default_value);
            out += std::string(out.empty() ? "" : " ") + one;
        }
        return out;
    }

    std::string_view source_;
};

// Collects (label, text) for every range, in the walker's order.
class SpanVisitor : public Visitor {
public:
    // Both the source and the output vector are held by reference, so they must outlive the
    // visitor. Entries are appended, which leaves earlier contents of the vector in place.
    SpanVisitor(std::string_view source, std::vector<std::pair<std::string, std::string>>& out)
        : source_(source), out_(out) {}

    // Records the statement, then the parts that have a range but no visit method of their own,
    // and lastly descends. That order puts a parent ahead of its children, and tests that pick the
    // nth entry depend on it.
    void visit_stmt(const Stmt& s) override {
        add(kind_name(s.kind), s.range);
        switch (s.kind) {
        case StmtKind::FunctionDef: add("FunctionDef.name", cast<FunctionDef>(s).name.range); break;
        case StmtKind::ClassDef: add("ClassDef.name", cast<ClassDef>(s).name.range); break;
        case StmtKind::If:
            for (const IfClause& c : cast<If>(s).clauses) add("IfClause", c.range);
            break;
        case StmtKind::Global:
            for (const Ident& n : cast<Global>(s).names) add("Global.name", n.range);
            break;
        case StmtKind::Nonlocal:
            for (const Ident& n : cast<Nonlocal>(s).names) add("Nonlocal.name", n.range);
            break;
        case StmtKind::Import: aliases(cast<Import>(s).names); break;
        case StmtKind::ImportFrom: {
            const auto& x = cast<ImportFrom>(s);
            // A purely relative import has no module name, so the entry is skipped instead of
            // recorded with empty text.
            if (x.module.present()) add("ImportFrom.module", x.module.range);
            aliases(x.names);
            break;
        }
        // The remaining kinds add nothing beyond their own entry; their children are left to the
        // walk below.
        default: break;
        }
        // Overriding a visit method replaces its default descent, so each override here ends by
        // calling the matching walk function. Without that call the subtree would be missing from
        // the list.
        walk_stmt(*this, s);
    }
    void visit_expr(const Expr& e) override {
        add(kind_name(e.kind), e.range);
        if (const auto* a = dyn_cast<Attribute>(&e)) add("Attribute.attr", a->attr.range);
        // A constant has one entry for its whole range and then one for each piece, so the parts
        // of a constant can be checked apart from the whole.
        if (const auto* c = dyn_cast<Constant>(&e)) {
            for (const Range& piece : c->pieces) add("Constant.piece", piece);
        }
        walk_expr(*this, e);
    }
    void visit_parameters(const Arguments& args) override {
        // All parameters are recorded before walk_parameters runs, so the Arg entries of one
        // signature stand together, ahead of anything the walk adds. The groups are taken in
        // source order, with the star parameter between the ordinary and the keyword-only ones.
        auto each = [this](List<Arg> list) {
            for (const Arg& a : list) arg(a);
        };
        each(args.posonlyargs);
        each(args.args);
        if (args.vararg != nullptr) arg(*args.vararg);
        each(args.kwonlyargs);
        if (args.kwarg != nullptr) arg(*args.kwarg);
        walk_parameters(*this, args);
    }
    void visit_except_handler(const ExceptHandler& h) override {
        add("ExceptHandler", h.range);
        if (h.name.present()) add("ExceptHandler.name", h.name.range);
        walk_except_handler(*this, h);
    }
    void visit_match_case(const MatchCase& c) override {
        add("MatchCase", c.range);
        walk_match_case(*this, c);
    }
    void visit_pattern(const Pattern& p) override {
        add(kind_name(p.kind), p.range);
        // Names are recorded just when present, so a wildcard `_` or `*_` produces the pattern
        // entry alone.
        if (const auto* x = dyn_cast<MatchAs>(&p); x != nullptr && x->name.present()) add("MatchAs.name", x->name.range);
        if (const auto* x = dyn_cast<MatchStar>(&p); x != nullptr && x->name.present()) add("MatchStar.name", x->name.range);
        if (const auto* x = dyn_cast<MatchMapping>(&p); x != nullptr && x->rest.present()) add("MatchMapping.rest", x->rest.range);
        if (const auto* x = dyn_cast<MatchClass>(&p)) {
            for (const Ident& n : x->kwd_attrs) add("MatchClass.kwd_attr", n.range);
        }
        walk_pattern(*this, p);
    }
    void visit_type_param(const TypeParam& p) override {
        add(kind_name(p.kind), p.range);
        // The label is built from the kind name, so each sort of type parameter has its own name
        // label.
        add(std::string(kind_name(p.kind)) + ".name", p.name.range);
        walk_type_param(*this, p);
    }
    void visit_keyword(const Keyword& k) override {
        add("Keyword", k.range);
        if (k.arg.present()) add("Keyword.arg", k.arg.range);
        walk_keyword(*this, k);
    }

private:
    // Copies the text, so the collected entries do not depend on the source staying alive.
    void add(std::string_view label, Range r) { out_.emplace_back(std::string(label), std::string(slice(source_, r))); }
    void arg(const Arg& a) {
        add("Arg", a.range);
        add("Arg.name", a.name.range);
    }
    void aliases(List<Alias> names) {
        for (const Alias& a : names) {
            add("Alias", a.range);
            add("Alias.name", a.name.range);
            if (a.asname.present()) add("Alias.asname", a.asname.range);
        }
    }

    std::string_view source_;
    std::vector<std::pair<std::string, std::string>>& out_;
};

// ---------------------------------------------------------------- invariants

class InvariantChecker {
public:
    // Holds the token vector by reference. boundary() searches it by bisection, so the tokens must
    // be sorted by start offset.
    InvariantChecker(std::string_view source, const std::vector<Token>& tokens) : source_(source), tokens_(tokens) {}

    // The whole source serves as the parent of the top-level statements. An empty result means
    // that no check failed. The error is not cleared here, so each check needs a fresh checker.
    std::string run(const Module& module) {
        stmts(Range{0, static_cast<Offset>(source_.size())}, module.body);
        return error_;
    }

private:
    // A group of sibling ranges that must come in order inside `parent`.
    class Siblings {
    public:
        // The label must outlive the group, since just the pointer is kept; callers in this class
        // pass string literals or forward one.
        Siblings(InvariantChecker& c, Range parent, const char* what) : c_(c), parent_(parent), what_(what) {}
        void add(Range r) {
            // Containment is checked before order, so when both are broken the message names the
            // parent. This call covers the range itself, and callers descend into the node
            // separately.
            c_.inside(r, parent_, what_);
            // Siblings may touch but not overlap: after 0..3, a range 3..5 passes and 2..5 is
            // reported. The flag exempts the first sibling, which has nothing before it.
            if (has_last_ && r.start < last_end_) c_.report(std::string(what_) + ": siblings out of order", r);
            last_end_ = r.end;
            has_last_ = true;
        }
        void add(const Expr* e) {
            // Optional parts can be passed without a test: a null one is skipped, and the next
            // part is compared with the last one present.
            if (e != nullptr) add(e->range);
        }

    private:
        InvariantChecker& c_;
        Range parent_;
        const char* what_;
        Offset last_end_ = 0;
        bool has_last_ = false;
    };

    void report(const std::string& message, Range r) {
        // The first problem wins. The walk goes on after it, but later failures, which often
        // follow from the first, do not replace the message.
        if (!error_.empty()) return;
        // A bad range is what gets reported here, so it has to be checked before slicing, which
        // could otherwise throw. The offsets are still printed when the text cannot be shown.
        std::string text = r.start <= r.end && r.end <= source_.size() ? std::string(slice(source_, r)) : "";
        // Limits the quoted text to 80 bytes plus dots, since a statement can span a whole
        // function.
        if (text.size() > 80) text = text.substr(0, 80) + "...";
        error_ = message + " at " + std::to_string(r.start) + ".." + std::to_string(r.end) + " '" + text + "'";
    }
    void inside(Range child, Range parent, const char* what) {
        // Tested first so that a reversed range gets this message and not one about its parent.
        if (child.start > child.end) report(std::string(what) + ": reversed range", child);
        // Equality is allowed at both ends, so a child may fill its parent exactly.
        if (child.start < parent.start || child.end > parent.end) {
            report(std::string(what) + ": outside its parent " + std::to_string(parent.start) + ".." +
                       std::to_string(parent.end),
                   child);
        }
        boundary(child.start, child, what);
        boundary(child.end, child, what);
    }
    // An offset strictly inside a token is a range bug.
    void boundary(Offset at, Range r, const char* what) {
        // Finds the first token that starts after the offset, so the one before it is the last
        // token starting at or before the offset. With tokens 0..3 and 4..7, offset 5 lands on
        // 4..7.
        auto it = std::upper_bound(tokens_.begin(), tokens_.end(), at,
                                   [](Offset x, const Token& t) { return x < t.start; });
        // The offset precedes the first token, or there are no tokens, so there is nothing it
        // could cut through.
        if (it == tokens_.begin()) return;
        const Token& t = *(it - 1);
        // Both edges of a token are allowed: for 4..7, offsets 4 and 7 pass while 5 and 6 are
        // reported. An offset in the gap between tokens passes as well.
        if (t.start < at && at < t.end) report(std::string(what) + ": boundary inside a token", r);
    }

    void stmts(Range parent, List<Stmt*> body) {
        Siblings sib(*this, parent, "statement");
        for (const Stmt* s : body) {
            // Checks the range of the statement against the parent, which is why stmt() goes
            // straight to the children.
            sib.add(s->range);
            stmt(s);
        }
    }
    void exprs(Range parent, List<Expr*> list, const char* what) {
        Siblings sib(*this, parent, what);
        for (const Expr* e : list) {
            sib.add(e);
            // The range is tested again inside expr(), but sib.add has run first, so a failure
            // carries the list's label, such as "argument", instead of the node kind.
            expr(parent, e);
        }
    }
    // Null is accepted, so callers can hand over optional children untested. The node is checked
    // against its parent first and then becomes the parent for its own children.
    void expr(Range parent, const Expr* e) {
        if (e == nullptr) return;
        inside(e->range, parent, kind_name(e->kind).data());
        expr_children(e);
    }
    // The parts of an f-string in order, except that the text shown by a
    // `{expr=}` field lies inside the field that follows it (as in CPython).
    void string_parts(Range parent, List<Expr*> values) {
        Siblings sib(*this, parent, "f-string part");
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Expr* e = values[i];
            // A constant counts as debug text when the next part is a field that starts before the
            // constant ends. Plain text in front of a field ends where the field starts or
            // earlier, so it does not match.
            bool debug_text = e->kind == ExprKind::Constant && i + 1 < values.size() &&
                              values[i + 1]->kind != ExprKind::Constant && values[i + 1]->range.start < e->range.end;
            if (debug_text) {
                // Only the text ahead of the field takes part in the ordering. For a constant 2..6
                // before a field 3..7 this adds 2..3, and the field then follows cleanly. For a
                // constant 3..5 inside a field 2..6, min() picks 2 and the range becomes the empty
                // 2..2 instead of a reversed one.
                sib.add(Range{std::min(e->range.start, values[i + 1]->range.start), values[i + 1]->range.start});
                if (e->range.end > values[i + 1]->range.end) report("f-string debug text runs past its field", e->range);
            } else {
                sib.add(e);
            }
            // The constant is still checked with its full range, against the whole string as
            // parent.
            expr(parent, e);
        }
    }

    void arguments(Range parent, const Arguments* a) {
        Siblings sib(*this, parent, "parameter");
        auto one = [&](const Arg& arg) {
            sib.add(arg.range);
            inside(arg.name.range, arg.range, "parameter name");
            expr(arg.range, arg.annotation);
            if (arg.default_value != nullptr) {
                // The default counts as a sibling after the parameter, not as part of it: in `a:
                // int = 1` the parameter covers 0..6 and the default 9..10. That is why it is
                // checked against the outer parent, while the annotation is checked against the
                // parameter.
                sib.add(arg.default_value->range);
                expr(parent, arg.default_value);
            }
        };
        // This order is the source order of a signature; the shared sibling group would report any
        // other.
        for (const Arg& x : a->posonlyargs) one(x);
        for (const Arg& x : a->args) one(x);
        if (a->vararg != nullptr) one(*a->vararg);
        for (const Arg& x : a->kwonlyargs) one(x);
        if (a->kwarg != nullptr) one(*a->kwarg);
    }
    void keywords(Range parent, List<Keyword> list) {
        Siblings sib(*this, parent, "keyword");
        for (const Keyword& k : list) {
            sib.add(k.range);
            if (k.arg.present()) inside(k.arg.range, k.range, "keyword name");
            // The value is checked against the keyword's own range, which has to cover both name
            // and value.
            expr(k.range, k.value);
        }
    }
    void type_params(Range parent, List<TypeParam*> list) {
        Siblings sib(*this, parent, "type parameter");
        for (const TypeParam* p : list) {
            sib.add(p->range);
            inside(p->name.range, p->range, "type parameter name");
            if (const auto* tv = dyn_cast<TypeVar>(p)) expr(p->range, tv->bound);
            // Unlike the default of a function parameter, this one must lie inside the range of
            // the type parameter.
            expr(p->range, p->default_value);
        }
    }
    void comprehensions(Range parent, List<Comprehension> gens) {
        Siblings sib(*this, parent, "comprehension");
        for (const Comprehension& c : gens) {
            // One group spans all clauses, so each target must follow the conditions of the clause
            // before it. Target, iterable and conditions are added in source order, and the
            // element is checked by the caller.
            sib.add(c.target);
            expr(parent, c.target);
            sib.add(c.iter);
            expr(parent, c.iter);
            for (const Expr* cond : c.ifs) {
                sib.add(cond);
                expr(parent, cond);
            }
        }
    }

    // Checks the children of a statement whose own range the caller has already checked. Sibling
    // groups hold the parts whose order is tested; other children are tested for containment
    // alone.
    void stmt(const Stmt* s) {
        Range r = s->range;
        switch (s->kind) {
        case StmtKind::FunctionDef: {
            const auto* x = cast<FunctionDef>(s);
            Siblings sib(*this, r, "def");
            for (const Expr* d : x->decorator_list) {
                sib.add(d);
                expr(r, d);
            }
            // The keyword is known just by its offset, so an empty range stands in for it. With a
            // decorator at 1..4 and the keyword at 5, adding 5..5 requires the keyword to follow
            // the decorators and the name to follow the keyword.
            sib.add(Range{x->keyword_start, x->keyword_start});
            sib.add(x->name.range);
            type_params(r, x->type_params);
            arguments(r, x->args);
            expr(r, x->returns);
            stmts(r, x->body);
            return;
        }
        case StmtKind::ClassDef: {
            const auto* x = cast<ClassDef>(s);
            Siblings sib(*this, r, "class");
            for (const Expr* d : x->decorator_list) {
                sib.add(d);
                expr(r, d);
            }
            sib.add(Range{x->keyword_start, x->keyword_start});
            sib.add(x->name.range);
            type_params(r, x->type_params);
            // Bases and keywords are checked as two groups because Python lets them interleave, as
            // in `class C(metaclass=M, *bases)`; a single group fed list by list would reject
            // that.
            exprs(r, x->bases, "base");
            keywords(r, x->keywords);
            stmts(r, x->body);
            return;
        }
        case StmtKind::Return: expr(r, cast<Return>(s)->value); return;
        case StmtKind::Delete: exprs(r, cast<Delete>(s)->targets, "del target"); return;
        case StmtKind::Assign: {
            const auto* x = cast<Assign>(s);
            Siblings sib(*this, r, "assignment");
            // Targets and value share one group, so in `a = b = 1` each part must begin after the
            // one before it. The ordering pass comes first and the descent after it.
            for (const Expr* t : x->targets) sib.add(t);
            sib.add(x->value);
            for (const Expr* t : x->targets) expr(r, t);
            expr(r, x->value);
            return;
        }
        case StmtKind::TypeAlias: {
            const auto* x = cast<TypeAlias>(s);
            expr(r, x->name);
            type_params(r, x->type_params);
            expr(r, x->value);
            return;
        }
        case StmtKind::AugAssign: {
            const auto* x = cast<AugAssign>(s);
            Siblings sib(*this, r, "augmented assignment");
            sib.add(x->target);
            sib.add(x->value);
            expr(r, x->target);
            expr(r, x->value);
            return;
        }
        case StmtKind::AnnAssign: {
            const auto* x = cast<AnnAssign>(s);
            Siblings sib(*this, r, "annotated assignment");
            sib.add(x->target);
            sib.add(x->annotation);
            // Null for a bare declaration such as `x: int`, in which case the group ends with the
            // annotation.
            sib.add(x->value);
            expr(r, x->target);
            expr(r, x->annotation);
            expr(r, x->value);
            return;
        }
        case StmtKind::For: {
            const auto* x = cast<For>(s);
            Siblings sib(*this, r, "for");
            sib.add(x->target);
            sib.add(x->iter);
            expr(r, x->target);
            expr(r, x->iter);
            stmts(r, x->body);
            stmts(r, x->orelse);
            return;
        }
        case StmtKind::While: {
            const auto* x = cast<While>(s);
            expr(r, x->test);
            stmts(r, x->body);
            stmts(r, x->orelse);
            return;
        }
        case StmtKind::If: {
            const auto* x = cast<If>(s);
            expr(r, x->test);
            stmts(r, x->body);
            Siblings sib(*this, r, "if clause");
            // Seeding the group with the last statement of the body makes the first clause start
            // after it. back() needs a non-empty body, hence the test.
            if (!x->body.empty()) sib.add(x->body.back()->range);
            for (const IfClause& c : x->clauses) {
                sib.add(c.range);
                // A clause has to begin at its own `elif` or `else` keyword, so the two offsets
                // must agree.
                if (c.keyword_start != c.range.start) report("clause keyword is not its start", c.range);
                // The clause is the parent for its test and body, which is stricter than using the
                // whole statement. An else clause passes a null test, which is skipped.
                expr(c.range, c.test);
                stmts(c.range, c.body);
            }
            return;
        }
        case StmtKind::With: {
            const auto* x = cast<With>(s);
            Siblings sib(*this, r, "with item");
            for (const WithItem& item : x->items) {
                sib.add(item.context_expr);
                // Follows its own context expression and precedes the next item; null when the
                // item has no `as` part.
                sib.add(item.optional_vars);
                expr(r, item.context_expr);
                expr(r, item.optional_vars);
            }
            stmts(r, x->body);
            return;
        }
        case StmtKind::Match: {
            const auto* x = cast<Match>(s);
            expr(r, x->subject);
            Siblings sib(*this, r, "case");
            for (const MatchCase& c : x->cases) {
                sib.add(c.range);
                // Pattern, guard and body must all lie within their own case, not just within the
                // match statement.
                pattern(c.range, c.pattern);
                expr(c.range, c.guard);
                stmts(c.range, c.body);
            }
            return;
        }
        case StmtKind::Raise: {
            const auto* x = cast<Raise>(s);
            expr(r, x->exc);
            expr(r, x->cause);
            return;
        }
        case StmtKind::Try: {
            const auto* x = cast<Try>(s);
            stmts(r, x->body);
            Siblings sib(*this, r, "handler");
            for (const ExceptHandler& h : x->handlers) {
                sib.add(h.range);
                // Null for a bare `except:`, which is then skipped.
                expr(h.range, h.type);
                if (h.name.present()) inside(h.name.range, h.range, "handler name");
                stmts(h.range, h.body);
            }
            stmts(r, x->orelse);
            stmts(r, x->finalbody);
            return;
        }
        case StmtKind::Assert: {
            const auto* x = cast<Assert>(s);
            expr(r, x->test);
            expr(r, x->msg);
            return;
        }
        case StmtKind::Import:
        case StmtKind::ImportFrom: {
            List<Alias> names = s->kind == StmtKind::Import ? cast<Import>(s)->names : cast<ImportFrom>(s)->names;
            Siblings sib(*this, r, "alias");
            for (const Alias& a : names) {
                sib.add(a.range);
                inside(a.name.range, a.range, "alias name");
                if (a.asname.present()) inside(a.asname.range, a.range, "alias as-name");
            }
            return;
        }
        case StmtKind::Global:
        case StmtKind::Nonlocal: {
            // Both kinds use this label, so a failure in a nonlocal statement is also reported as
            // "global name".
            Siblings sib(*this, r, "global name");
            for (const Ident& n : static_cast<const Global*>(s)->names) sib.add(n.range);
            return;
        }
        case StmtKind::Expr: expr(r, cast<ExprStmt>(s)->value); return;
        case StmtKind::Pass:
        case StmtKind::Break:
        case StmtKind::Continue: return;
        }
    }

    // Checks the parts of an expression against its range, which expr() has already checked.
    // Parenthesized operands are fine, since gaps between siblings are allowed.
    void expr_children(const Expr* e) {
        Range r = e->range;
        switch (e->kind) {
        case ExprKind::BoolOp: exprs(r, cast<BoolOp>(e)->values, "operand"); return;
        case ExprKind::NamedExpr: {
            const auto* x = cast<NamedExpr>(e);
            Siblings sib(*this, r, "walrus");
            sib.add(x->target);
            sib.add(x->value);
            expr(r, x->target);
            expr(r, x->value);
            return;
        }
        case ExprKind::BinOp: {
            const auto* x = cast<BinOp>(e);
            Siblings sib(*this, r, "operand");
            sib.add(x->left);
            sib.add(x->right);
            expr(r, x->left);
            expr(r, x->right);
            return;
        }
        case ExprKind::UnaryOp: expr(r, cast<UnaryOp>(e)->operand); return;
        case ExprKind::Lambda: {
            const auto* x = cast<Lambda>(e);
            arguments(r, x->args);
            expr(r, x->body);
            return;
        }
        case ExprKind::IfExp: {
            const auto* x = cast<IfExp>(e);
            Siblings sib(*this, r, "conditional");
            // Added in source order, `body if test else orelse`, which differs from the order the
            // shape printer uses.
            sib.add(x->body);
            sib.add(x->test);
            sib.add(x->orelse);
            expr(r, x->body);
            expr(r, x->test);
            expr(r, x->orelse);
            return;
        }
        case ExprKind::Dict: {
            Siblings sib(*this, r, "dict item");
            for (const DictItem& item : cast<Dict>(e)->items) {
                // Null for `**` unpacking; the group then moves on from the previous item straight
                // to this value.
                sib.add(item.key);
                sib.add(item.value);
                expr(r, item.key);
                expr(r, item.value);
            }
            return;
        }
        case ExprKind::Set: exprs(r, cast<Set>(e)->elts, "element"); return;
        case ExprKind::ListComp: {
            const auto* x = cast<ListComp>(e);
            expr(r, x->elt);
            comprehensions(r, x->generators);
            return;
        }
        case ExprKind::SetComp: {
            const auto* x = cast<SetComp>(e);
            expr(r, x->elt);
            comprehensions(r, x->generators);
            return;
        }
        case ExprKind::DictComp: {
            const auto* x = cast<DictComp>(e);
            expr(r, x->key);
            expr(r, x->value);
            comprehensions(r, x->generators);
            return;
        }
        case ExprKind::GeneratorExp: {
            const auto* x = cast<GeneratorExp>(e);
            expr(r, x->elt);
            comprehensions(r, x->generators);
            return;
        }
        case ExprKind::Await: expr(r, cast<Await>(e)->value); return;
        case ExprKind::Yield: expr(r, cast<Yield>(e)->value); return;
        case ExprKind::YieldFrom: expr(r, cast<YieldFrom>(e)->value); return;
        case ExprKind::Compare: {
            const auto* x = cast<Compare>(e);
            Siblings sib(*this, r, "comparison");
            sib.add(x->left);
            for (const Expr* c : x->comparators) sib.add(c);
            expr(r, x->left);
            for (const Expr* c : x->comparators) expr(r, c);
            return;
        }
        case ExprKind::Call: {
            const auto* x = cast<Call>(e);
            expr(r, x->func);
            // Two separate groups, because a starred argument may follow a keyword, as in `f(k=1,
            // *rest)`, while the tree keeps them in different lists.
            exprs(r, x->args, "argument");
            keywords(r, x->keywords);
            return;
        }
        case ExprKind::FormattedValue: {
            const auto* x = cast<FormattedValue>(e);
            expr(r, x->value);
            expr(r, x->format_spec);
            return;
        }
        case ExprKind::Interpolation: {
            const auto* x = cast<Interpolation>(e);
            expr(r, x->value);
            expr(r, x->format_spec);
            return;
        }
        case ExprKind::JoinedStr: string_parts(r, cast<JoinedStr>(e)->values); return;
        case ExprKind::TemplateStr: string_parts(r, cast<TemplateStr>(e)->values); return;
        case ExprKind::Constant: {
            Siblings sib(*this, r, "string piece");
            // The pieces are plain ranges with nothing below them, so order and containment are
            // all there is to check.
            for (const Range& piece : cast<Constant>(e)->pieces) sib.add(piece);
            return;
        }
        case ExprKind::Attribute: {
            const auto* x = cast<Attribute>(e);
            expr(r, x->value);
            inside(x->attr.range, r, "attribute name");
            return;
        }
        case ExprKind::Subscript: {
            const auto* x = cast<Subscript>(e);
            expr(r, x->value);
            expr(r, x->slice);
            return;
        }
        case ExprKind::Starred: expr(r, cast<Starred>(e)->value); return;
        case ExprKind::Name: return;
        case ExprKind::List: exprs(r, cast<ListExpr>(e)->elts, "element"); return;
        case ExprKind::Tuple: exprs(r, cast<Tuple>(e)->elts, "element"); return;
        case ExprKind::Slice: {
            const auto* x = cast<Slice>(e);
            Siblings sib(*this, r, "slice part");
            // Any of the three may be null: for `x[::2]` the group holds just the step.
            sib.add(x->lower);
            sib.add(x->upper);
            sib.add(x->step);
            expr(r, x->lower);
            expr(r, x->upper);
            expr(r, x->step);
            return;
        }
        }
    }

    // Works like expr(): null is accepted, the range is checked against the parent, and the
    // pattern then becomes the parent of its parts.
    void pattern(Range parent, const Pattern* p) {
        if (p == nullptr) return;
        inside(p->range, parent, kind_name(p->kind).data());
        Range r = p->range;
        // Shared by sequence, or and class patterns; it captures the range of the current pattern
        // as the parent, so r has to be set before it.
        auto list = [&](List<Pattern*> ps) {
            Siblings sib(*this, r, "pattern");
            for (const Pattern* x : ps) {
                sib.add(x->range);
                pattern(r, x);
            }
        };
        switch (p->kind) {
        case PatternKind::MatchValue: expr(r, cast<MatchValue>(p)->value); return;
        case PatternKind::MatchSingleton: return;
        case PatternKind::MatchSequence: list(cast<MatchSequence>(p)->patterns); return;
        case PatternKind::MatchMapping: {
            const auto* x = cast<MatchMapping>(p);
            Siblings sib(*this, r, "mapping item");
            for (std::size_t i = 0; i < x->keys.size(); ++i) {
                // Key and value alternate in one group, so each value must follow its key and
                // precede the next key. The rest name is added last and so must come after all the
                // pairs.
                sib.add(x->keys[i]);
                sib.add(x->patterns[i]->range);
                expr(r, x->keys[i]);
                pattern(r, x->patterns[i]);
            }
            if (x->rest.present()) sib.add(x->rest.range);
            return;
        }
        case PatternKind::MatchClass: {
            const auto* x = cast<MatchClass>(p);
            expr(r, x->cls);
            list(x->patterns);
            Siblings sib(*this, r, "keyword pattern");
            for (std::size_t i = 0; i < x->kwd_attrs.size(); ++i) {
                // The keyword name is a bare identifier with no node to descend into, so adding it
                // to the group is its whole check.
                sib.add(x->kwd_attrs[i].range);
                sib.add(x->kwd_patterns[i]->range);
                pattern(r, x->kwd_patterns[i]);
            }
            return;
        }
        case PatternKind::MatchStar: {
            const auto* x = cast<MatchStar>(p);
            if (x->name.present()) inside(x->name.range, r, "star name");
            return;
        }
        case PatternKind::MatchAs: {
            const auto* x = cast<MatchAs>(p);
            // Null for a plain capture or a wildcard, leaving at most the name to check.
            pattern(r, x->pattern);
            if (x->name.present()) inside(x->name.range, r, "capture name");
            return;
        }
        case PatternKind::MatchOr: list(cast<MatchOr>(p)->patterns); return;
        }
    }

    std::string_view source_;
    const std::vector<Token>& tokens_;
    std::string error_;
};

} // namespace

// The source must be the full text that the node's offsets refer to, not an excerpt holding the
// node.
std::string shape(const Stmt* stmt, std::string_view source) { return ShapePrinter(source).stmt(stmt); }
std::string shape(const Expr* expr, std::string_view source) { return ShapePrinter(source).expr(expr); }
std::string shape(const Pattern* pattern, std::string_view source) { return ShapePrinter(source).pattern(pattern); }

std::vector<std::pair<std::string, std::string>> spans(const Parsed& parsed) {
    std::vector<std::pair<std::string, std::string>> out;
    SpanVisitor visitor(parsed.text, out);
    // The module itself adds no entry, since visit_module is not overridden here; the list begins
    // with what lies inside it.
    visitor.visit_module(parsed.result.module);
    return out;
}

// nth counts from zero among the entries with this label. Each call walks the whole tree again.
std::string span_text(const Parsed& parsed, std::string_view label, std::size_t nth) {
    for (const auto& [l, text] : spans(parsed)) {
        // The countdown sits behind the label test, so entries with other labels do not use it up.
        // With nth = 1 the first match lowers it to 0 and the second one is returned.
        if (l == label && nth-- == 0) return text;
    }
    return "<none>";
}

// Returns an empty string when all checks pass, otherwise one message with the offsets and a
// source excerpt, so a test can compare against "" and still show the cause.
std::string check_invariants(const Parsed& parsed) {
    return InvariantChecker(parsed.text, parsed.result.tokens).run(parsed.result.module);
}

} // namespace kel::py::testing
