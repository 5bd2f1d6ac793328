/*
 * Turns a parsed module into one string, so that two trees can be compared with a plain string
 * comparison; the fixer's fuzz target does this before and after a fix. Printer walks the tree
 * recursively from the module's statements and appends to a single output string, with statements,
 * expressions and patterns each dispatched on their kind. Node positions are not written, which
 * lets texts with different layout give the same result. The source is still needed, because
 * constants are read back from it.
 */
#include "tree_text.h"

#include "python/syntax/string_value.h"

namespace kel::fuzz {
namespace {

using namespace kel::py;

// Writes nodes as nested parentheses: "(Kind attr ... child ...)", with
// "_" for an absent child and "[...]" around a list. Recursion depth is
// bounded by the parser's nesting and height limits.
class Printer {
public:
    // Keeps a view and a reference, so the source text and the output string must both outlive the
    // printer.
    Printer(std::string_view source, std::string& out) : source_(source), out_(out) {}

    // The entry point, and also the inner part of body. It writes no blank before the bracket,
    // since at the top level nothing precedes it; an empty list gives "[]".
    void stmts(List<Stmt*> list) {
        out_ += '[';
        for (const Stmt* s : list) stmt(*s);
        out_ += ']';
    }

private:
    // The blank comes before the word, so attributes can be appended one after another without
    // knowing which is the last.
    void word(std::string_view w) {
        out_ += ' ';
        out_ += w;
    }
    // Enumerators are passed through here as integers, so the output is meant for comparison
    // within one build: reordering an enum changes the text.
    void number(long long n) { word(std::to_string(n)); }
    void flag(bool b) { word(b ? "1" : "0"); }
    // Identifiers and string values are length-prefixed so that no byte in
    // them can be mistaken for the structure around them.
    void bytes(std::string_view b) {
        // The length counts bytes, not characters: "ab" becomes " 2:ab" and an empty string " 0:".
        // A name holding ")" or a blank therefore cannot close a node or start a new field.
        out_ += ' ';
        out_ += std::to_string(b.size());
        out_ += ':';
        out_ += b;
    }
    void ident(const Ident& id) { bytes(id.name); }
    // Adds no blank of its own. Callers that need one write it first, as expr and pattern do, or
    // pass it within the kind, as arg does. Each call must be paired with close, or the nesting of
    // what follows shifts.
    void open(std::string_view kind) {
        out_ += '(';
        out_ += kind;
    }
    void close() { out_ += ')'; }
    // Holds the place of a missing child. Without it a slice with only a lower bound and one with
    // only an upper bound would read alike; with it they end in "x _ _" and "_ x _".
    void absent() { out_ += " _"; }

    // Elements go through expr, so a null entry prints as "_" and still counts as a position in
    // the list.
    void exprs(List<Expr*> list) {
        out_ += " [";
        for (const Expr* e : list) expr(e);
        out_ += ']';
    }
    void patterns(List<Pattern*> list) {
        out_ += " [";
        for (const Pattern* p : list) pattern(p);
        out_ += ']';
    }
    void idents(List<Ident> list) {
        out_ += " [";
        for (const Ident& id : list) ident(id);
        out_ += ']';
    }
    // Supplies the blank that stmts leaves out, for statement lists nested in a node.
    void body(List<Stmt*> list) {
        out_ += ' ';
        stmts(list);
    }

    // Takes a pointer because the starred parameters may be missing; args passes the address of
    // each list element, which is never null.
    void arg(const Arg* a) {
        if (a == nullptr) return absent();
        open(" arg");
        ident(a->name);
        expr(a->annotation);
        expr(a->default_value);
        close();
    }
    void args(List<Arg> list) {
        out_ += " [";
        for (const Arg& a : list) arg(&a);
        out_ += ']';
    }
    // The five groups are written in a fixed order, empty or not, because the group carries
    // meaning. For "def f(a, /)" the parameter is in the first list and the second is "[]"; for
    // "def f(a)" it is the other way round.
    void arguments(const Arguments* a) {
        if (a == nullptr) return absent();
        open(" arguments");
        args(a->posonlyargs);
        args(a->args);
        arg(a->vararg);
        args(a->kwonlyargs);
        arg(a->kwarg);
        close();
    }
    void keywords(List<Keyword> list) {
        out_ += " [";
        for (const Keyword& k : list) {
            open("keyword");
            ident(k.arg);
            expr(k.value);
            close();
        }
        out_ += ']';
    }
    void aliases(List<Alias> list) {
        out_ += " [";
        for (const Alias& a : list) {
            open("alias");
            // The name is normalized first, since its raw text may contain layout that a fix is
            // free to change.
            bytes(dotted(a.name.name));
            ident(a.asname);
            close();
        }
        out_ += ']';
    }
    // A dotted name may be written with blanks, comments and continuation
    // lines between its parts; only the names and dots count.
    static std::string dotted(std::string_view name) {
        std::string out;
        // True from a "#" up to the end of its line. For "a. # x.y", a line break and "b", the dot
        // within the comment is skipped and the result is "a.b".
        bool comment = false;
        for (const char c : name) {
            if (comment) {
                // The line break that ends the comment is dropped along with it; the next
                // character is read as part of the name again.
                comment = c != '\n' && c != '\r';
                continue;
            }
            if (c == '#') {
                comment = true;
            } else if (c != ' ' && c != '\t' && c != '\\' && c != '\n' && c != '\r' && c != '\f') {
                out += c;
            }
        }
        return out;
    }
    void generators(List<Comprehension> list) {
        out_ += " [";
        for (const Comprehension& c : list) {
            open("comprehension");
            // The flag belongs to the single clause, so "async for" on the second clause differs
            // from "async for" on the first.
            flag(c.is_async);
            expr(c.target);
            expr(c.iter);
            exprs(c.ifs);
            close();
        }
        out_ += ']';
    }
    void type_params(List<TypeParam*> list) {
        out_ += " [";
        for (const TypeParam* t : list) {
            open(kind_name(t->kind));
            ident(t->name);
            // Only this kind has a bound, so its node has one field more than the others. The kind
            // name written by open tells the two shapes apart.
            if (t->kind == TypeParamKind::TypeVar) expr(cast<TypeVar>(*t).bound);
            expr(t->default_value);
            close();
        }
        out_ += ']';
    }

    // The kind selects the cast, so the two must agree in each case. Attributes and children
    // follow in a fixed order, recursing through expr, pattern and body. There is no default case:
    // a kind added without one would print just its name, and differences in its children would go
    // unnoticed.
    void stmt(const Stmt& s) {
        open(kind_name(s.kind));
        switch (s.kind) {
        case StmtKind::FunctionDef: {
            const auto& n = cast<FunctionDef>(s);
            ident(n.name);
            flag(n.is_async);
            exprs(n.decorator_list);
            type_params(n.type_params);
            arguments(n.args);
            expr(n.returns);
            body(n.body);
            break;
        }
        case StmtKind::ClassDef: {
            const auto& n = cast<ClassDef>(s);
            ident(n.name);
            exprs(n.decorator_list);
            type_params(n.type_params);
            exprs(n.bases);
            keywords(n.keywords);
            body(n.body);
            break;
        }
        case StmtKind::Return: expr(cast<Return>(s).value); break;
        case StmtKind::Delete: exprs(cast<Delete>(s).targets); break;
        case StmtKind::Assign: {
            const auto& n = cast<Assign>(s);
            exprs(n.targets);
            expr(n.value);
            break;
        }
        case StmtKind::TypeAlias: {
            const auto& n = cast<TypeAlias>(s);
            expr(n.name);
            type_params(n.type_params);
            expr(n.value);
            break;
        }
        case StmtKind::AugAssign: {
            const auto& n = cast<AugAssign>(s);
            // The operator is not a child node, so without this number "x += 1" and "x -= 1" would
            // give the same text.
            number(static_cast<int>(n.op));
            expr(n.target);
            expr(n.value);
            break;
        }
        case StmtKind::AnnAssign: {
            const auto& n = cast<AnnAssign>(s);
            // Two annotated assignments that differ only in this flag count as different trees.
            flag(n.simple);
            expr(n.target);
            expr(n.annotation);
            expr(n.value);
            break;
        }
        case StmtKind::For: {
            const auto& n = cast<For>(s);
            flag(n.is_async);
            expr(n.target);
            expr(n.iter);
            body(n.body);
            // The else body is written even when empty, as "[]", which keeps it from being
            // confused with the main body.
            body(n.orelse);
            break;
        }
        case StmtKind::While: {
            const auto& n = cast<While>(s);
            expr(n.test);
            body(n.body);
            body(n.orelse);
            break;
        }
        case StmtKind::If: {
            const auto& n = cast<If>(s);
            expr(n.test);
            body(n.body);
            out_ += " [";
            for (const IfClause& c : n.clauses) {
                // A null test marks the else clause, which prints as "(else _ [...])". The clauses
                // form a flat list, so an "elif" stays distinct from an "else" whose body holds an
                // "if".
                open(c.test != nullptr ? "elif" : "else");
                expr(c.test);
                body(c.body);
                close();
            }
            out_ += ']';
            break;
        }
        case StmtKind::With: {
            const auto& n = cast<With>(s);
            flag(n.is_async);
            // Items have their own brackets, so "with a, b:" with two items differs from "with a:"
            // that has a nested "with b:" in its body.
            out_ += " [";
            for (const WithItem& item : n.items) {
                open("withitem");
                expr(item.context_expr);
                expr(item.optional_vars);
                close();
            }
            out_ += ']';
            body(n.body);
            break;
        }
        case StmtKind::Match: {
            const auto& n = cast<Match>(s);
            expr(n.subject);
            out_ += " [";
            for (const MatchCase& c : n.cases) {
                open("case");
                pattern(c.pattern);
                expr(c.guard);
                body(c.body);
                close();
            }
            out_ += ']';
            break;
        }
        case StmtKind::Raise: {
            const auto& n = cast<Raise>(s);
            expr(n.exc);
            expr(n.cause);
            break;
        }
        case StmtKind::Try: {
            const auto& n = cast<Try>(s);
            // Handlers print alike for "except" and "except*", so this flag is what separates the
            // two forms.
            flag(n.is_star);
            body(n.body);
            out_ += " [";
            for (const ExceptHandler& h : n.handlers) {
                open("handler");
                expr(h.type);
                ident(h.name);
                body(h.body);
                close();
            }
            out_ += ']';
            // Both lists are always written, in this order; a statement moved from "else" to
            // "finally" changes the text even if the other list is empty.
            body(n.orelse);
            body(n.finalbody);
            break;
        }
        case StmtKind::Assert: {
            const auto& n = cast<Assert>(s);
            expr(n.test);
            expr(n.msg);
            break;
        }
        case StmtKind::Import: aliases(cast<Import>(s).names); break;
        case StmtKind::ImportFrom: {
            const auto& n = cast<ImportFrom>(s);
            bytes(dotted(n.module.name));
            // Keeps relative and absolute imports apart: "from .a import b" has level 1 and "from
            // a import b" level 0.
            number(n.level);
            aliases(n.names);
            break;
        }
        case StmtKind::Global: idents(cast<Global>(s).names); break;
        case StmtKind::Nonlocal: idents(cast<Nonlocal>(s).names); break;
        // The node type is ExprStmt because Expr already names the base of the expressions.
        case StmtKind::Expr: expr(cast<ExprStmt>(s).value); break;
        // These have no attributes or children, so the kind name is the whole node.
        case StmtKind::Pass:
        case StmtKind::Break:
        case StmtKind::Continue: break;
        }
        close();
    }

    // Accepts null, so optional children can be passed in without a test at the call.
    void expr(const Expr* e) {
        if (e == nullptr) return absent();
        out_ += ' ';
        open(kind_name(e->kind));
        switch (e->kind) {
        case ExprKind::BoolOp: {
            // The operands stay in one list: "a or b or c" held as a single node with three values
            // differs from a nested pair.
            const auto& n = cast<BoolOp>(*e);
            number(static_cast<int>(n.op));
            exprs(n.values);
            break;
        }
        case ExprKind::NamedExpr: {
            const auto& n = cast<NamedExpr>(*e);
            expr(n.target);
            expr(n.value);
            break;
        }
        case ExprKind::BinOp: {
            const auto& n = cast<BinOp>(*e);
            number(static_cast<int>(n.op));
            expr(n.left);
            expr(n.right);
            break;
        }
        case ExprKind::UnaryOp: {
            const auto& n = cast<UnaryOp>(*e);
            number(static_cast<int>(n.op));
            expr(n.operand);
            break;
        }
        case ExprKind::Lambda: {
            const auto& n = cast<Lambda>(*e);
            arguments(n.args);
            expr(n.body);
            break;
        }
        case ExprKind::IfExp: {
            const auto& n = cast<IfExp>(*e);
            expr(n.test);
            expr(n.body);
            expr(n.orelse);
            break;
        }
        case ExprKind::Dict: {
            out_ += " [";
            for (const DictItem& item : cast<Dict>(*e).items) {
                // Key and value alternate within one list. A null key prints as "_", so the pairs
                // stay aligned.
                expr(item.key);
                expr(item.value);
            }
            out_ += ']';
            break;
        }
        case ExprKind::Set: exprs(cast<Set>(*e).elts); break;
        case ExprKind::ListComp: {
            const auto& n = cast<ListComp>(*e);
            expr(n.elt);
            generators(n.generators);
            break;
        }
        case ExprKind::SetComp: {
            const auto& n = cast<SetComp>(*e);
            expr(n.elt);
            generators(n.generators);
            break;
        }
        case ExprKind::GeneratorExp: {
            const auto& n = cast<GeneratorExp>(*e);
            expr(n.elt);
            generators(n.generators);
            break;
        }
        case ExprKind::DictComp: {
            const auto& n = cast<DictComp>(*e);
            expr(n.key);
            expr(n.value);
            generators(n.generators);
            break;
        }
        case ExprKind::Await: expr(cast<Await>(*e).value); break;
        case ExprKind::Yield: expr(cast<Yield>(*e).value); break;
        case ExprKind::YieldFrom: expr(cast<YieldFrom>(*e).value); break;
        case ExprKind::Compare: {
            const auto& n = cast<Compare>(*e);
            expr(n.left);
            out_ += " [";
            // Operators and comparators are parallel lists, with the first operand outside them:
            // "a < b < c" gives a, two operator numbers, then b and c.
            for (const CmpOperator op : n.ops) number(static_cast<int>(op));
            out_ += ']';
            exprs(n.comparators);
            break;
        }
        case ExprKind::Call: {
            const auto& n = cast<Call>(*e);
            expr(n.func);
            exprs(n.args);
            keywords(n.keywords);
            break;
        }
        case ExprKind::FormattedValue: {
            const auto& n = cast<FormattedValue>(*e);
            number(n.conversion);
            expr(n.value);
            expr(n.format_spec);
            break;
        }
        case ExprKind::Interpolation: {
            const auto& n = cast<Interpolation>(*e);
            number(n.conversion);
            // This text is compared byte for byte, so a change of blanks in it counts as a change
            // of the tree.
            bytes(n.str);
            expr(n.value);
            expr(n.format_spec);
            break;
        }
        case ExprKind::JoinedStr: exprs(cast<JoinedStr>(*e).values); break;
        case ExprKind::TemplateStr: exprs(cast<TemplateStr>(*e).values); break;
        case ExprKind::Constant: {
            const auto& n = cast<Constant>(*e);
            // The kind comes first, so a string and a bytes literal with equal contents still
            // differ.
            number(static_cast<int>(n.value_kind));
            flag(n.has_u_prefix);
            if (n.value_kind == ConstantKind::Str || n.value_kind == ConstantKind::Bytes) {
                bytes(string_value(n, source_));
            } else {
                // Numbers keep their spelling; it cannot change with layout.
                bytes(source_.substr(n.range.start, n.range.end - n.range.start));
            }
            break;
        }
        case ExprKind::Attribute: {
            const auto& n = cast<Attribute>(*e);
            ident(n.attr);
            // The context separates a use that reads the attribute from one that assigns or
            // deletes it.
            number(static_cast<int>(n.ctx));
            expr(n.value);
            break;
        }
        case ExprKind::Subscript: {
            const auto& n = cast<Subscript>(*e);
            number(static_cast<int>(n.ctx));
            expr(n.value);
            expr(n.slice);
            break;
        }
        case ExprKind::Starred: {
            const auto& n = cast<Starred>(*e);
            number(static_cast<int>(n.ctx));
            expr(n.value);
            break;
        }
        case ExprKind::Name: {
            const auto& n = cast<Name>(*e);
            bytes(n.id);
            number(static_cast<int>(n.ctx));
            break;
        }
        case ExprKind::List: {
            // The node type is ListExpr because List is the container used for child lists.
            const auto& n = cast<ListExpr>(*e);
            number(static_cast<int>(n.ctx));
            exprs(n.elts);
            break;
        }
        case ExprKind::Tuple: {
            const auto& n = cast<Tuple>(*e);
            number(static_cast<int>(n.ctx));
            // Parentheses count here: "(a, b)" and "a, b" are different trees for this comparison,
            // although they have the same elements.
            flag(n.parenthesized);
            exprs(n.elts);
            break;
        }
        case ExprKind::Slice: {
            const auto& n = cast<Slice>(*e);
            expr(n.lower);
            expr(n.upper);
            expr(n.step);
            break;
        }
        }
        close();
    }

    void pattern(const Pattern* p) {
        if (p == nullptr) return absent();
        out_ += ' ';
        open(kind_name(p->kind));
        switch (p->kind) {
        case PatternKind::MatchValue: expr(cast<MatchValue>(*p).value); break;
        case PatternKind::MatchSingleton: number(static_cast<int>(cast<MatchSingleton>(*p).value)); break;
        case PatternKind::MatchSequence: patterns(cast<MatchSequence>(*p).patterns); break;
        case PatternKind::MatchMapping: {
            const auto& n = cast<MatchMapping>(*p);
            // Keys and patterns pair up by position in two separate lists; the name that takes the
            // remaining entries follows them.
            exprs(n.keys);
            patterns(n.patterns);
            ident(n.rest);
            break;
        }
        case PatternKind::MatchClass: {
            const auto& n = cast<MatchClass>(*p);
            expr(n.cls);
            patterns(n.patterns);
            // Keyword names and their patterns are parallel lists too, kept apart from the
            // positional patterns: "P(x)" and "P(a=x)" place the inner pattern in different lists.
            idents(n.kwd_attrs);
            patterns(n.kwd_patterns);
            break;
        }
        case PatternKind::MatchStar: ident(cast<MatchStar>(*p).name); break;
        case PatternKind::MatchAs: {
            const auto& n = cast<MatchAs>(*p);
            ident(n.name);
            // For a plain capture "x" there is no inner pattern and the fields read "1:x _".
            pattern(n.pattern);
            break;
        }
        case PatternKind::MatchOr: patterns(cast<MatchOr>(*p).patterns); break;
        }
        close();
    }

    std::string_view source_;
    // Appended to and not cleared, so the caller decides what it holds at the start.
    std::string& out_;
};

} // namespace

// Each tree must be passed with its own text: after a fix the new tree goes with the fixed text,
// since the old offsets no longer apply. A module without statements gives "[]".
std::string tree_text(const py::Module& module, std::string_view source) {
    std::string out;
    Printer(source, out).stmts(module.body);
    return out;
}

} // namespace kel::fuzz
