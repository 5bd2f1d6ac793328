// kel_dump_tree: prints the syntax tree of Python files in a neutral text
// form that tests/syntax/conformance/compare.py also produces from Python's
// own `ast`, so that the two can be compared line by line.
//
//   kel_dump_tree [--tokens | --check] FILE...
//
// For each file: a line "FILE <path>", then either "ERROR <message>" or the
// tree. Each node is one line, "<field>: <Kind> @l1:c1-l2:c2 attr=value ...",
// its children below it, indented by one more space; list elements are
// labelled "<field>[i]". Lines are 1-based, columns are UTF-8 byte offsets
// from the line start (as Python's col_offset) with a leading byte-order
// mark not counted. Absent children and empty lists are not printed.
//
// Where our tree is shaped differently from Python's, this prints the
// common form: a definition's position starts at its `def`/`class`
// keyword (not at its first decorator), parameters carry their own
// defaults, and an If lists its elif/else clauses.
//
// With --tokens it prints the tokens instead: "<KIND> <start> <end>" per
// token with byte offsets, then "ERROR <start> <end> <message>" if any.
// With --check it prints only "OK" or the error.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/large_stack.h"
#include "python/syntax/line_map.h"
#include "python/syntax/parser.h"
#include "python/syntax/string_value.h"
#include "python/syntax/tokenizer.h"

namespace kel::py {
namespace {

// These four overloads give the word printed after "op=" or "ops=". The comparison is textual, so
// each spelling here is part of the output format: `x += 1` prints op=Add, and renaming an entry
// changes every tree that uses it.
std::string_view op_name(Operator op) {
    switch (op) {
    case Operator::Add: return "Add";
    case Operator::Sub: return "Sub";
    case Operator::Mult: return "Mult";
    case Operator::MatMult: return "MatMult";
    case Operator::Div: return "Div";
    case Operator::Mod: return "Mod";
    case Operator::Pow: return "Pow";
    case Operator::LShift: return "LShift";
    case Operator::RShift: return "RShift";
    case Operator::BitOr: return "BitOr";
    case Operator::BitXor: return "BitXor";
    case Operator::BitAnd: return "BitAnd";
    case Operator::FloorDiv: return "FloorDiv";
    }
    // No case above is a default, so this is reached just by a value outside the listed
    // enumerators. It keeps the function defined for such a value and lets it show up as "?" in
    // the tree.
    return "?";
}

// Whatever is not And prints as "Or", so a third enumerator would need its own branch here.
std::string_view op_name(BoolOperator op) { return op == BoolOperator::And ? "And" : "Or"; }

std::string_view op_name(UnaryOperator op) {
    switch (op) {
    case UnaryOperator::Invert: return "Invert";
    case UnaryOperator::Not: return "Not";
    case UnaryOperator::UAdd: return "UAdd";
    case UnaryOperator::USub: return "USub";
    }
    return "?";
}

std::string_view op_name(CmpOperator op) {
    switch (op) {
    case CmpOperator::Eq: return "Eq";
    case CmpOperator::NotEq: return "NotEq";
    case CmpOperator::Lt: return "Lt";
    case CmpOperator::LtE: return "LtE";
    case CmpOperator::Gt: return "Gt";
    case CmpOperator::GtE: return "GtE";
    case CmpOperator::Is: return "Is";
    case CmpOperator::IsNot: return "IsNot";
    case CmpOperator::In: return "In";
    case CmpOperator::NotIn: return "NotIn";
    }
    return "?";
}

// Prints how an expression is used. In `a.b = c` the attribute carries Store, while `a` and `c`
// are read and carry Load.
std::string_view ctx_name(ExprContext ctx) {
    switch (ctx) {
    case ExprContext::Load: return "Load";
    case ExprContext::Store: return "Store";
    case ExprContext::Del: return "Del";
    }
    return "?";
}

// Serves two callers: the kind attribute of Constant nodes and the value attribute of
// MatchSingleton patterns.
std::string_view constant_kind_name(ConstantKind kind) {
    switch (kind) {
    case ConstantKind::None: return "None";
    case ConstantKind::True: return "True";
    case ConstantKind::False: return "False";
    case ConstantKind::Ellipsis: return "Ellipsis";
    case ConstantKind::Int: return "Int";
    case ConstantKind::Float: return "Float";
    case ConstantKind::Complex: return "Complex";
    case ConstantKind::Str: return "Str";
    case ConstantKind::Bytes: return "Bytes";
    }
    return "?";
}

// Printable ASCII stays, everything else (and the backslash) is \xNN.
std::string escape_bytes(std::string_view bytes) {
    // A newline inside a value must not reach the output raw, because one node has to stay on one
    // line. The two UTF-8 bytes of é followed by a newline come out as \xc3\xa9\x0a, while a space
    // (0x20) stays as it is.
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, 0xC3 would be negative and %02x would print it as ffffffc3, so the
        // byte is made unsigned first.
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped as \x5c so that a literal backslash in the value cannot be
        // confused with the start of an escape written below.
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            // An escape takes four characters and the terminator, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

// Python compares identifiers in NFKC form.
std::string normalize_identifier(std::string_view name) {
    // NFKC leaves ASCII text unchanged, so the usual identifier returns here without a call to
    // ICU.
    bool ascii = true;
    for (const char c : name) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    // If ICU cannot supply the normalizer, or fails in normalize() below, the name is printed as
    // written in the source instead of being dropped.
    if (U_FAILURE(status)) return std::string(name);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // As an example, a name written with the single character U+FB01 (the fi ligature) becomes the
    // two letters "fi", which is how Python's ast reports it.
    icu::UnicodeString normal = nfkc->normalize(text, status);
    if (U_FAILURE(status)) return std::string(name);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

// Writes one parsed module into a caller's string. The constructor prepares the position and
// raw-string lookups, then module() starts a recursive walk in which stmt(), expr(), pattern() and
// type_param() each append their own line before their children at a greater depth. The order of
// calls in each case is the order of output lines, so moving one breaks the line-by-line
// comparison. Source, tokens and output are borrowed and must outlive the object.
class Dumper {
public:
    Dumper(std::string_view source, const std::vector<Token>& tokens, std::string& out)
        : source_(source), map_(source), tokens_(tokens), out_(out) {
        // A source shorter than three bytes yields a shorter substring here, which compares
        // unequal, so no length check is needed.
        bom_ = source.substr(0, 3) == "\xEF\xBB\xBF";
        // Whether each f-string/t-string middle token belongs to a raw string.
        raw_middle_.resize(tokens.size());
        // A stack is needed because an f-string can hold another one in a replacement field. In
        // rf"{f'a'}\d" the outer start pushes true and the inner one false; the text `a` is marked
        // not raw, the inner end pops, and `\d` is marked raw again.
        std::vector<bool> raw_stack;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const Token& t = tokens[i];
            switch (t.kind) {
            case TokenKind::FStringStart:
            case TokenKind::TStringStart: {
                bool raw = false;
                // The r may stand in either case and on either side of the f or t, so the whole
                // text of the start token is searched.
                for (const char c : t.text(source)) raw |= c == 'r' || c == 'R';
                raw_stack.push_back(raw);
                break;
            }
            case TokenKind::FStringEnd:
            case TokenKind::TStringEnd:
                // An end token without a matching start can't be popped: pop_back() on an empty
                // vector is undefined behaviour.
                if (!raw_stack.empty()) raw_stack.pop_back();
                break;
            case TokenKind::FStringMiddle:
            // The flag is stored under the token's own index, which is how literal_part_value()
            // finds it again. Entries of tokens of other kinds keep the false they got from
            // resize().
            case TokenKind::TStringMiddle: raw_middle_[i] = !raw_stack.empty() && raw_stack.back(); break;
            default: break;
            }
        }
    }

    // The root is written directly, without line(), since it has no field label and no position.
    // Its statements start at depth 1, that is, with one leading space.
    void module(const Module& m) {
        out_ += "Module\n";
        stmts(1, "body", m.body);
    }

private:
    // Starts with a space so that callers can append it straight to the kind name, as in "Name
    // @1:0-1:1".
    std::string position(Offset start, Offset end) const {
        return " @" + point(start) + "-" + point(end);
    }
    std::string point(Offset offset) const {
        const std::size_t line = map_.line_of(offset);
        // Both values are byte offsets, so no decoding is needed: with a line starting at offset
        // 10, offset 14 is column 4.
        std::size_t column = offset - map_.start_of_line(line, source_);
        if (line == 1 && bom_ && column >= 3) column -= 3;
        return std::to_string(line) + ":" + std::to_string(column);
    }

    // An identifier as an attribute; flags a range that does not cover it.
    std::string ident(std::string_view attr, const Ident& id) const {
        // The printed name is normalized, but the range check below uses the name as the parser
        // stored it, since it has to match the bytes of the source.
        std::string s(" ");
        s.append(attr).append("=").append(normalize_identifier(id.name));
        // The mark goes into the tree line itself, so a wrong identifier range appears as a
        // difference in the comparison and does not stop the dump.
        if (!range_covers(id)) s += " BADRANGE(" + std::string(attr) + ")";
        return s;
    }
    bool range_covers(const Ident& id) const {
        const char* begin = source_.data();
        const char* p = id.name.data();
        // A name whose characters are stored elsewhere can't be judged by its address, so it
        // passes without a check.
        if (p < begin || p > begin + source_.size()) return true; // not a view of the text
        // These bounds have to be tested before substr(): a start beyond the end of the text would
        // throw, and a reversed range would produce a meaningless length.
        if (id.range.start > id.range.end || id.range.end > source_.size()) return false;
        // Compares the characters, not the addresses: for the name `foo` with range 4 to 7, bytes
        // 4, 5 and 6 of the source must read "foo".
        return source_.substr(id.range.start, id.range.end - id.range.start) == id.name;
    }

    // Node lines below the root go through here, which keeps the layout in one place. The text
    // must not hold a raw newline; callers pass literal values through escape_bytes() for that
    // reason.
    void line(int depth, std::string_view label, std::string_view text) {
        out_.append(static_cast<std::size_t>(depth), ' ');
        out_ += label;
        out_ += ": ";
        out_ += text;
        out_ += '\n';
    }

    // Gives for example "body[0]". The index is the position in the list, starting at 0.
    static std::string label(std::string_view field, std::size_t i) {
        return std::string(field) + "[" + std::to_string(i) + "]";
    }

    // Elements are dereferenced here, so a statement list must not contain null pointers. An empty
    // list leaves no trace in the output, not even its field name.
    void stmts(int depth, std::string_view field, List<Stmt*> list) {
        for (std::size_t i = 0; i < list.size(); ++i) stmt(depth, label(field, i), *list[i]);
    }
    // Passes the pointer on, and expr() ignores null. A null element would therefore print nothing
    // but still use up its index.
    void exprs(int depth, std::string_view field, List<Expr*> list) {
        for (std::size_t i = 0; i < list.size(); ++i) expr(depth, label(field, i), list[i]);
    }
    void patterns(int depth, std::string_view field, List<Pattern*> list) {
        for (std::size_t i = 0; i < list.size(); ++i) pattern(depth, label(field, i), list[i]);
    }
    void type_params(int depth, List<TypeParam*> list) {
        for (std::size_t i = 0; i < list.size(); ++i) type_param(depth, label("type_params", i), *list[i]);
    }
    void keywords(int depth, List<Keyword> list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Keyword& k = list[i];
            std::string text = "keyword" + position(k.range.start, k.range.end);
            // A `**` argument has no name and so prints no arg attribute. For `f(a=1, **kw)`,
            // keywords[0] has arg=a and keywords[1] has just its position, with the value as a
            // child in both cases.
            if (k.arg.present()) text += ident("arg", k.arg);
            line(depth, label("keywords", i), text);
            expr(depth + 1, "value", k.value);
        }
    }
    void aliases(int depth, List<Alias> list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Alias& a = list[i];
            // The imported name may be dotted and contain blanks, so it goes through dotted() and
            // gets no range check. The name after `as` is a plain identifier and goes through
            // ident().
            std::string text = "alias" + position(a.range.start, a.range.end) + " name=" + dotted(a.name.name);
            if (a.asname.present()) text += ident("asname", a.asname);
            line(depth, label("names", i), text);
        }
    }
    // A dotted name without the blanks it may be written with.
    static std::string dotted(std::string_view name) {
        std::string out;
        // Set from a `#` to the end of that line, so that the words of a comment between the parts
        // of a name are not taken as part of it.
        bool comment = false;
        for (const char c : name) {
            if (comment) {
                // The line break that ends the comment clears the flag and is itself dropped by
                // the continue, just as blanks outside comments are.
                comment = c != '\n' && c != '\r';
                continue;
            }
            if (c == '#') comment = true;
            else if (c != ' ' && c != '\t' && c != '\\' && c != '\n' && c != '\r' && c != '\f') out += c;
        }
        // Normalized after the blanks are gone, in one pass over the whole name: `a . b` becomes
        // "a.b".
        return normalize_identifier(out);
    }
    // Joins the names with commas and no spaces, so `global a, b` prints names=a,b. These
    // identifiers are not range-checked, unlike those printed by ident().
    static std::string names(List<Ident> list) {
        std::string out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            out += normalize_identifier(list[i].name);
        }
        return out;
    }

    void arguments(int depth, const Arguments* a) {
        // Without a parameter object nothing is printed, not even the "args" line.
        if (!a) return;
        line(depth, "args", "arguments");
        // Each parameter becomes a node with its annotation and default as children, both
        // optional. For `def f(a, b=1)` the default 1 appears below args[1], so no separate list
        // of defaults has to be lined up with the parameters.
        auto arg = [&](std::string_view field, const Arg& p) {
            line(depth + 1, field, "arg" + position(p.range.start, p.range.end) + ident("name", p.name));
            expr(depth + 2, "annotation", p.annotation);
            expr(depth + 2, "default", p.default_value);
        };
        // The groups come in the order in which Python's grammar allows them. The label "args[i]"
        // used for ordinary parameters sits one level below the "args" line of the whole node.
        for (std::size_t i = 0; i < a->posonlyargs.size(); ++i) arg(label("posonlyargs", i), a->posonlyargs[i]);
        for (std::size_t i = 0; i < a->args.size(); ++i) arg(label("args", i), a->args[i]);
        // There is at most one `*` and one `**` parameter, so both are pointers and print without
        // an index.
        if (a->vararg) arg("vararg", *a->vararg);
        for (std::size_t i = 0; i < a->kwonlyargs.size(); ++i) arg(label("kwonlyargs", i), a->kwonlyargs[i]);
        if (a->kwarg) arg("kwarg", *a->kwarg);
    }

    void comprehensions(int depth, List<Comprehension> list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Comprehension& c = list[i];
            // Comprehension clauses carry no position in Python's ast, so none is printed. Nested
            // `for` clauses are entries of the same list, not children of each other.
            line(depth, label("generators", i), std::string("comprehension is_async=") + (c.is_async ? "1" : "0"));
            expr(depth + 1, "target", c.target);
            expr(depth + 1, "iter", c.iter);
            exprs(depth + 1, "ifs", c.ifs);
        }
    }

    // Prints a statement and everything below it. Each case writes the node's own line with its
    // scalar attributes first, then its children at depth + 1 in a fixed order. Optional child
    // expressions are passed on unchecked, because expr() returns at once on null.
    void stmt(int depth, std::string_view field, const Stmt& s) {
        const std::string kind(kind_name(s.kind));
        const std::string pos = position(s.range.start, s.range.end);
        switch (s.kind) {
        case StmtKind::FunctionDef: {
            const auto& n = cast<FunctionDef>(s);
            // Builds its own position from keyword_start and leaves `pos` unused, as does ClassDef
            // below. For a decorated function, s.range would begin earlier than the keyword.
            line(depth, field,
                 kind + position(n.keyword_start, s.range.end) + ident("name", n.name) + " async=" + (n.is_async ? "1" : "0"));
            arguments(depth + 1, n.args);
            stmts(depth + 1, "body", n.body);
            // Decorators and the return annotation follow the body although they precede it in the
            // source: this is the field order of Python's ast.
            exprs(depth + 1, "decorator_list", n.decorator_list);
            expr(depth + 1, "returns", n.returns);
            type_params(depth + 1, n.type_params);
            return;
        }
        case StmtKind::ClassDef: {
            const auto& n = cast<ClassDef>(s);
            line(depth, field, kind + position(n.keyword_start, s.range.end) + ident("name", n.name));
            exprs(depth + 1, "bases", n.bases);
            keywords(depth + 1, n.keywords);
            stmts(depth + 1, "body", n.body);
            exprs(depth + 1, "decorator_list", n.decorator_list);
            type_params(depth + 1, n.type_params);
            return;
        }
        case StmtKind::Return:
            line(depth, field, kind + pos);
            // A bare `return` has no value, so its node line stands alone.
            expr(depth + 1, "value", cast<Return>(s).value);
            return;
        case StmtKind::Delete:
            line(depth, field, kind + pos);
            exprs(depth + 1, "targets", cast<Delete>(s).targets);
            return;
        case StmtKind::Assign: {
            const auto& n = cast<Assign>(s);
            line(depth, field, kind + pos);
            // A chained assignment `a = b = 1` is one node with targets[0], targets[1] and then a
            // single value.
            exprs(depth + 1, "targets", n.targets);
            expr(depth + 1, "value", n.value);
            return;
        }
        case StmtKind::TypeAlias: {
            const auto& n = cast<TypeAlias>(s);
            line(depth, field, kind + pos);
            // The alias name is an expression node, so it prints as a child line with its own
            // position and not as an attribute.
            expr(depth + 1, "name", n.name);
            type_params(depth + 1, n.type_params);
            expr(depth + 1, "value", n.value);
            return;
        }
        case StmtKind::AugAssign: {
            const auto& n = cast<AugAssign>(s);
            line(depth, field, kind + pos + " op=" + std::string(op_name(n.op)));
            expr(depth + 1, "target", n.target);
            expr(depth + 1, "value", n.value);
            return;
        }
        case StmtKind::AnnAssign: {
            const auto& n = cast<AnnAssign>(s);
            // Python's ast has this flag too: it is 1 for `x: int` and 0 for `(x): int` or `a.b:
            // int`. Without an assigned value the node ends after its annotation.
            line(depth, field, kind + pos + " simple=" + (n.simple ? "1" : "0"));
            expr(depth + 1, "target", n.target);
            expr(depth + 1, "annotation", n.annotation);
            expr(depth + 1, "value", n.value);
            return;
        }
        case StmtKind::For: {
            const auto& n = cast<For>(s);
            line(depth, field, kind + pos + " async=" + (n.is_async ? "1" : "0"));
            expr(depth + 1, "target", n.target);
            expr(depth + 1, "iter", n.iter);
            stmts(depth + 1, "body", n.body);
            stmts(depth + 1, "orelse", n.orelse);
            return;
        }
        case StmtKind::While: {
            const auto& n = cast<While>(s);
            line(depth, field, kind + pos);
            expr(depth + 1, "test", n.test);
            stmts(depth + 1, "body", n.body);
            stmts(depth + 1, "orelse", n.orelse);
            return;
        }
        case StmtKind::If: {
            const auto& n = cast<If>(s);
            line(depth, field, kind + pos);
            expr(depth + 1, "test", n.test);
            stmts(depth + 1, "body", n.body);
            // The clauses stay a flat list: `if a: elif b: else:` gives clauses[0] as elif and
            // clauses[1] as else, both one level below the If. Python's ast nests the elif as
            // another If inside orelse instead.
            for (std::size_t i = 0; i < n.clauses.size(); ++i) {
                const IfClause& c = n.clauses[i];
                // A missing test is what marks a clause as `else`. The expr() call below then
                // prints nothing for it, and the body follows directly.
                line(depth + 1, label("clauses", i),
                     std::string(c.test ? "elif" : "else") + position(c.range.start, c.range.end));
                expr(depth + 2, "test", c.test);
                stmts(depth + 2, "body", c.body);
            }
            return;
        }
        case StmtKind::With: {
            const auto& n = cast<With>(s);
            line(depth, field, kind + pos + " async=" + (n.is_async ? "1" : "0"));
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                // Items have no position in Python's ast, so this line holds the bare word.
                // Without an `as` target there is no optional_vars child.
                line(depth + 1, label("items", i), "withitem");
                expr(depth + 2, "context_expr", n.items[i].context_expr);
                expr(depth + 2, "optional_vars", n.items[i].optional_vars);
            }
            stmts(depth + 1, "body", n.body);
            return;
        }
        case StmtKind::Match: {
            const auto& n = cast<Match>(s);
            line(depth, field, kind + pos);
            expr(depth + 1, "subject", n.subject);
            for (std::size_t i = 0; i < n.cases.size(); ++i) {
                const MatchCase& c = n.cases[i];
                // The case line groups pattern, guard and body at depth + 2; the guard line is
                // left out for a case without `if`.
                line(depth + 1, label("cases", i), "match_case" + position(c.range.start, c.range.end));
                pattern(depth + 2, "pattern", c.pattern);
                expr(depth + 2, "guard", c.guard);
                stmts(depth + 2, "body", c.body);
            }
            return;
        }
        case StmtKind::Raise: {
            const auto& n = cast<Raise>(s);
            line(depth, field, kind + pos);
            // A bare `raise` prints neither child, and `raise a from b` prints both.
            expr(depth + 1, "exc", n.exc);
            expr(depth + 1, "cause", n.cause);
            return;
        }
        case StmtKind::Try: {
            const auto& n = cast<Try>(s);
            // `try` with `except*` is the same node kind here and differs just by star=1.
            line(depth, field, kind + pos + " star=" + (n.is_star ? "1" : "0"));
            stmts(depth + 1, "body", n.body);
            for (std::size_t i = 0; i < n.handlers.size(); ++i) {
                const ExceptHandler& h = n.handlers[i];
                std::string text = "ExceptHandler" + position(h.range.start, h.range.end);
                // The name after `as` is an attribute of the handler and is left out when there is
                // none. A bare `except:` also has no type child.
                if (h.name.present()) text += ident("name", h.name);
                line(depth + 1, label("handlers", i), text);
                expr(depth + 2, "type", h.type);
                stmts(depth + 2, "body", h.body);
            }
            stmts(depth + 1, "orelse", n.orelse);
            stmts(depth + 1, "finalbody", n.finalbody);
            return;
        }
        case StmtKind::Assert: {
            const auto& n = cast<Assert>(s);
            line(depth, field, kind + pos);
            expr(depth + 1, "test", n.test);
            expr(depth + 1, "msg", n.msg);
            return;
        }
        case StmtKind::Import:
            line(depth, field, kind + pos);
            aliases(depth + 1, cast<Import>(s).names);
            return;
        case StmtKind::ImportFrom: {
            const auto& n = cast<ImportFrom>(s);
            std::string text = kind + pos;
            // A relative import may lack a module: `from . import x` prints level=1 alone, while
            // `from ..a import b` prints module=a level=2.
            if (n.module.present()) text += " module=" + dotted(n.module.name);
            text += " level=" + std::to_string(n.level);
            line(depth, field, text);
            aliases(depth + 1, n.names);
            return;
        }
        case StmtKind::Global:
            line(depth, field, kind + pos + " names=" + names(cast<Global>(s).names));
            return;
        case StmtKind::Nonlocal:
            line(depth, field, kind + pos + " names=" + names(cast<Nonlocal>(s).names));
            return;
        // The kind is called Expr as in Python, but the class is ExprStmt, because Expr is already
        // the base type of expressions.
        case StmtKind::Expr:
            line(depth, field, kind + pos);
            expr(depth + 1, "value", cast<ExprStmt>(s).value);
            return;
        case StmtKind::Pass:
        case StmtKind::Break:
        case StmtKind::Continue: line(depth, field, kind + pos); return;
        }
    }

    void expr(int depth, std::string_view field, const Expr* e) {
        // This check lets callers hand over optional children without testing them. A caller that
        // needs a visible placeholder for a missing child has to print it itself, as the Dict case
        // does.
        if (!e) return;
        const std::string kind(kind_name(e->kind));
        const std::string pos = position(e->range.start, e->range.end);
        switch (e->kind) {
        case ExprKind::BoolOp: {
            const auto& n = cast<BoolOp>(*e);
            line(depth, field, kind + pos + " op=" + std::string(op_name(n.op)));
            // A run of the same operator is one node with many values: `a or b or c` gives op=Or
            // with values[0] to values[2].
            exprs(depth + 1, "values", n.values);
            return;
        }
        case ExprKind::NamedExpr: {
            const auto& n = cast<NamedExpr>(*e);
            line(depth, field, kind + pos);
            expr(depth + 1, "target", n.target);
            expr(depth + 1, "value", n.value);
            return;
        }
        case ExprKind::BinOp: {
            const auto& n = cast<BinOp>(*e);
            line(depth, field, kind + pos + " op=" + std::string(op_name(n.op)));
            expr(depth + 1, "left", n.left);
            expr(depth + 1, "right", n.right);
            return;
        }
        case ExprKind::UnaryOp: {
            const auto& n = cast<UnaryOp>(*e);
            line(depth, field, kind + pos + " op=" + std::string(op_name(n.op)));
            expr(depth + 1, "operand", n.operand);
            return;
        }
        case ExprKind::Lambda: {
            const auto& n = cast<Lambda>(*e);
            line(depth, field, kind + pos);
            arguments(depth + 1, n.args);
            expr(depth + 1, "body", n.body);
            return;
        }
        case ExprKind::IfExp: {
            const auto& n = cast<IfExp>(*e);
            line(depth, field, kind + pos);
            // The test comes first, following the fields of Python's ast, although `x if c else y`
            // has it in the middle.
            expr(depth + 1, "test", n.test);
            expr(depth + 1, "body", n.body);
            expr(depth + 1, "orelse", n.orelse);
            return;
        }
        case ExprKind::Dict: {
            const auto& n = cast<Dict>(*e);
            line(depth, field, kind + pos);
            // Keys and values alternate in the output, each pair sharing an index.
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                if (n.items[i].key) {
                    expr(depth + 1, label("keys", i), n.items[i].key);
                } else {
                    // An unpacked `**d` has no key. The placeholder line makes this visible: `{1:
                    // 2, **d}` prints keys[0], values[0], "keys[1]: None" and then values[1].
                    line(depth + 1, label("keys", i), "None");
                }
                expr(depth + 1, label("values", i), n.items[i].value);
            }
            return;
        }
        case ExprKind::Set:
            line(depth, field, kind + pos);
            exprs(depth + 1, "elts", cast<Set>(*e).elts);
            return;
        case ExprKind::ListComp:
        case ExprKind::SetComp:
        case ExprKind::GeneratorExp: {
            // The three kinds are separate types with fields of the same names, so each needs its
            // own cast. The last branch takes GeneratorExp without testing for it, so a fourth
            // case label added above needs a branch here and in the generators below.
            const Expr* elt = e->kind == ExprKind::ListComp   ? cast<ListComp>(*e).elt
                              : e->kind == ExprKind::SetComp ? cast<SetComp>(*e).elt
                                                              : cast<GeneratorExp>(*e).elt;
            const List<Comprehension> gens = e->kind == ExprKind::ListComp   ? cast<ListComp>(*e).generators
                                             : e->kind == ExprKind::SetComp ? cast<SetComp>(*e).generators
                                                                             : cast<GeneratorExp>(*e).generators;
            line(depth, field, kind + pos);
            expr(depth + 1, "elt", elt);
            comprehensions(depth + 1, gens);
            return;
        }
        case ExprKind::DictComp: {
            const auto& n = cast<DictComp>(*e);
            line(depth, field, kind + pos);
            expr(depth + 1, "key", n.key);
            expr(depth + 1, "value", n.value);
            comprehensions(depth + 1, n.generators);
            return;
        }
        case ExprKind::Await:
            line(depth, field, kind + pos);
            expr(depth + 1, "value", cast<Await>(*e).value);
            return;
        case ExprKind::Yield:
            line(depth, field, kind + pos);
            // A bare `yield` has no value and prints just its own line.
            expr(depth + 1, "value", cast<Yield>(*e).value);
            return;
        case ExprKind::YieldFrom:
            line(depth, field, kind + pos);
            expr(depth + 1, "value", cast<YieldFrom>(*e).value);
            return;
        case ExprKind::Compare: {
            const auto& n = cast<Compare>(*e);
            std::string ops;
            // The operators go into one attribute and the operands into the children: `a < b <= c`
            // gives ops=Lt,LtE with left `a`, comparators[0] `b` and comparators[1] `c`. There is
            // one operator per comparator.
            for (std::size_t i = 0; i < n.ops.size(); ++i) {
                if (i) ops += ',';
                ops += op_name(n.ops[i]);
            }
            line(depth, field, kind + pos + " ops=" + ops);
            expr(depth + 1, "left", n.left);
            exprs(depth + 1, "comparators", n.comparators);
            return;
        }
        case ExprKind::Call: {
            const auto& n = cast<Call>(*e);
            line(depth, field, kind + pos);
            expr(depth + 1, "func", n.func);
            // Positional arguments are printed before keywords whatever their order in the source,
            // so in `f(k=1, *a)` the starred argument comes first.
            exprs(depth + 1, "args", n.args);
            keywords(depth + 1, n.keywords);
            return;
        }
        case ExprKind::FormattedValue: {
            const auto& n = cast<FormattedValue>(*e);
            // The conversion is printed as a number, as Python's ast also stores it as an integer.
            line(depth, field, kind + pos + " conversion=" + std::to_string(n.conversion));
            expr(depth + 1, "value", n.value);
            expr(depth + 1, "format_spec", n.format_spec);
            return;
        }
        case ExprKind::Interpolation: {
            const auto& n = cast<Interpolation>(*e);
            // The str attribute is escaped like a string value, so that text containing a line
            // break still fits on the node's line.
            line(depth, field, kind + pos + " conversion=" + std::to_string(n.conversion) + " str=" + escape_bytes(n.str));
            expr(depth + 1, "value", n.value);
            expr(depth + 1, "format_spec", n.format_spec);
            return;
        }
        case ExprKind::JoinedStr:
            line(depth, field, kind + pos);
            // Goes through string_parts() and not exprs(), because neighbouring literal parts must
            // be merged before they are numbered.
            string_parts(depth + 1, cast<JoinedStr>(*e).values);
            return;
        case ExprKind::TemplateStr:
            line(depth, field, kind + pos);
            string_parts(depth + 1, cast<TemplateStr>(*e).values);
            return;
        case ExprKind::Constant: {
            const auto& n = cast<Constant>(*e);
            std::string text = kind + pos + " kind=" + std::string(constant_kind_name(n.value_kind));
            // Strings and bytes print their decoded value, so `'a\n'` gives value=a\x0a. For
            // numbers and the named constants the kind is all that is printed.
            if (n.value_kind == ConstantKind::Str || n.value_kind == ConstantKind::Bytes) {
                text += " value=" + escape_bytes(string_value(n, source_));
            }
            if (n.has_u_prefix) text += " u=1";
            line(depth, field, text);
            return;
        }
        case ExprKind::Attribute: {
            const auto& n = cast<Attribute>(*e);
            line(depth, field, kind + pos + ident("attr", n.attr) + " ctx=" + std::string(ctx_name(n.ctx)));
            expr(depth + 1, "value", n.value);
            return;
        }
        case ExprKind::Subscript: {
            const auto& n = cast<Subscript>(*e);
            line(depth, field, kind + pos + " ctx=" + std::string(ctx_name(n.ctx)));
            expr(depth + 1, "value", n.value);
            expr(depth + 1, "slice", n.slice);
            return;
        }
        case ExprKind::Starred: {
            const auto& n = cast<Starred>(*e);
            line(depth, field, kind + pos + " ctx=" + std::string(ctx_name(n.ctx)));
            expr(depth + 1, "value", n.value);
            return;
        }
        case ExprKind::Name: {
            const auto& n = cast<Name>(*e);
            // The name is normalized directly and not through ident(), so a Name node gets no
            // range check.
            line(depth, field, kind + pos + " id=" + normalize_identifier(n.id) + " ctx=" + std::string(ctx_name(n.ctx)));
            return;
        }
        case ExprKind::List: {
            // The class is ListExpr because List is the container template used for child lists.
            const auto& n = cast<ListExpr>(*e);
            line(depth, field, kind + pos + " ctx=" + std::string(ctx_name(n.ctx)));
            exprs(depth + 1, "elts", n.elts);
            return;
        }
        case ExprKind::Tuple: {
            const auto& n = cast<Tuple>(*e);
            line(depth, field, kind + pos + " ctx=" + std::string(ctx_name(n.ctx)));
            exprs(depth + 1, "elts", n.elts);
            return;
        }
        case ExprKind::Slice: {
            const auto& n = cast<Slice>(*e);
            line(depth, field, kind + pos);
            // Each bound may be missing: `a[1:]` prints lower alone, and `a[:]` prints no
            // children.
            expr(depth + 1, "lower", n.lower);
            expr(depth + 1, "upper", n.upper);
            expr(depth + 1, "step", n.step);
            return;
        }
        }
    }

    void pattern(int depth, std::string_view field, const Pattern* p) {
        // As in expr(), null is accepted and prints nothing, which the optional inner pattern of
        // MatchAs relies on.
        if (!p) return;
        const std::string kind(kind_name(p->kind));
        const std::string pos = position(p->range.start, p->range.end);
        switch (p->kind) {
        case PatternKind::MatchValue:
            line(depth, field, kind + pos);
            expr(depth + 1, "value", cast<MatchValue>(*p).value);
            return;
        case PatternKind::MatchSingleton:
            // The value is a ConstantKind and not an expression node, so it is an attribute with
            // no position of its own.
            line(depth, field, kind + pos + " value=" + std::string(constant_kind_name(cast<MatchSingleton>(*p).value)));
            return;
        case PatternKind::MatchSequence:
            line(depth, field, kind + pos);
            patterns(depth + 1, "patterns", cast<MatchSequence>(*p).patterns);
            return;
        case PatternKind::MatchMapping: {
            const auto& n = cast<MatchMapping>(*p);
            std::string text = kind + pos;
            // Present for a pattern such as `{"k": v, **rest}`. Keys and patterns below are two
            // lists matched by index, printed one after the other and not in pairs as in a Dict.
            if (n.rest.present()) text += ident("rest", n.rest);
            line(depth, field, text);
            exprs(depth + 1, "keys", n.keys);
            patterns(depth + 1, "patterns", n.patterns);
            return;
        }
        case PatternKind::MatchClass: {
            const auto& n = cast<MatchClass>(*p);
            std::string text = kind + pos;
            // The keyword names share one attribute and their patterns are children, matched by
            // index: `P(1, x=2)` prints kwd_attrs=x, patterns[0] for 1 and kwd_patterns[0] for 2.
            if (!n.kwd_attrs.empty()) text += " kwd_attrs=" + names(n.kwd_attrs);
            line(depth, field, text);
            expr(depth + 1, "cls", n.cls);
            patterns(depth + 1, "patterns", n.patterns);
            patterns(depth + 1, "kwd_patterns", n.kwd_patterns);
            return;
        }
        case PatternKind::MatchStar: {
            const auto& n = cast<MatchStar>(*p);
            line(depth, field, kind + pos + (n.name.present() ? ident("name", n.name) : std::string()));
            return;
        }
        case PatternKind::MatchAs: {
            // Name and inner pattern are both optional. With neither, the node is a single line
            // with no attributes beyond its position, which is how Python's ast represents the
            // wildcard `_`.
            const auto& n = cast<MatchAs>(*p);
            line(depth, field, kind + pos + (n.name.present() ? ident("name", n.name) : std::string()));
            pattern(depth + 1, "pattern", n.pattern);
            return;
        }
        case PatternKind::MatchOr:
            line(depth, field, kind + pos);
            patterns(depth + 1, "patterns", cast<MatchOr>(*p).patterns);
            return;
        }
    }

    void type_param(int depth, std::string_view field, const TypeParam& t) {
        line(depth, field, std::string(kind_name(t.kind)) + position(t.range.start, t.range.end) + ident("name", t.name));
        // The bound belongs to TypeVar alone, so the kind must be tested before the cast. The
        // default is a field of the common base and is printed for whichever kind has one.
        if (t.kind == TypeParamKind::TypeVar) expr(depth + 1, "bound", cast<TypeVar>(t).bound);
        expr(depth + 1, "default_value", t.default_value);
    }

    // The value of a literal part of an f-string or t-string, decoded from
    // the tokens it covers: middle tokens as f-string text, whole string
    // literals (implicit concatenation) as literals. A `{x=}` debug text is
    // its source, verbatim; it ends a part, and the part's first token that
    // is none of those (the field's `{`, or the expression) starts it.
    std::string literal_part_value(Range range) const {
        std::string value;
        // Checked first because the substr() calls below rely on a range that is ordered and lies
        // within the text. Otherwise the part's value is empty.
        if (range.start > range.end || range.end > source_.size()) return value;
        // Finds the first token that ends after range.start. The search is binary and relies on
        // the tokens being in source order. With tokens 0-2, 2-5 and 5-6 and a start of 3 it lands
        // on 2-5, which reaches into the range.
        auto first = std::lower_bound(tokens_.begin(), tokens_.end(), range.start,
                                      [](const Token& t, Offset at) { return t.end <= at; });
        // The offset where decoding stops and verbatim copying begins; range.end means there is no
        // debug text. In f"ab{x=}" with a part from 2 to 7, the brace at 4 sets it to 5: "ab" is
        // decoded, then "x=" is copied from the source.
        Offset debug = range.end;
        for (auto it = first; it != tokens_.end() && it->start < range.end; ++it) {
            if (it->kind == TokenKind::LBrace) {
                debug = it->end;
                break;
            }
            if (!is_literal_token(it->kind) && it->kind != TokenKind::String) debug = range.start;
        }
        for (auto it = first; it != tokens_.end() && it->start < debug; ++it) {
            // raw_middle_ runs parallel to the full token list, so the index is counted from its
            // beginning and not from `first`.
            const std::size_t i = static_cast<std::size_t>(it - tokens_.begin());
            switch (it->kind) {
            case TokenKind::String:
                // A whole literal counts just when it lies entirely inside the part. It carries
                // its own prefix and quotes, which split_literal() takes off to yield the body and
                // the raw flag.
                if (it->start >= range.start && it->end <= range.end) {
                    const LiteralParts parts = split_literal(it->text(source_));
                    if (parts.ok) decode_literal_body(parts.body, parts.raw, false, false, &value, nullptr);
                }
                break;
            case TokenKind::FStringMiddle:
            case TokenKind::TStringMiddle: {
                // Cuts the token to the part's range, because a middle token may start before the
                // part or run on past it. An empty overlap is skipped.
                const Offset start = std::max(it->start, range.start);
                const Offset end = std::min(it->end, range.end);
                if (start < end) {
                    // The raw flag comes from the start token of the enclosing string, as a middle
                    // token has no prefix of its own. The fourth argument is true here and false
                    // for the plain literal above; it is what sets f-string text apart.
                    decode_literal_body(source_.substr(start, end - start), raw_middle_[i], false, true, &value, nullptr);
                }
                break;
            }
            // Delimiters, line breaks and comments between the pieces of a concatenated string add
            // nothing to its value.
            case TokenKind::FStringStart:
            case TokenKind::FStringEnd:
            case TokenKind::TStringStart:
            case TokenKind::TStringEnd:
            case TokenKind::NonLogicalNewline:
            case TokenKind::Comment: break;
            default: break;
            }
        }
        // The verbatim text leaves out comments, as Python does.
        Offset at = debug;
        // Copies the stretches between comments. With debug text from 5 to 15 and a comment at 8
        // to 12, it appends 5-8 here and 12-15 after the loop. With no debug text, `at` already
        // equals range.end and nothing is added.
        for (auto it = first; it != tokens_.end() && it->start < range.end; ++it) {
            // A comment before the debug text lies in the decoded portion and must not move `at`
            // backwards.
            if (it->kind != TokenKind::Comment || it->start < debug) continue;
            value += source_.substr(at, it->start - at);
            at = it->end;
        }
        if (at < range.end) value += source_.substr(at, range.end - at);
        return value;
    }

    // Tells which tokens may occur in a literal part besides whole String tokens, which the caller
    // tests separately. Line breaks and comments are included because the pieces of a concatenated
    // string may be spread over several lines inside brackets.
    static bool is_literal_token(TokenKind kind) {
        switch (kind) {
        case TokenKind::FStringStart:
        case TokenKind::FStringMiddle:
        case TokenKind::FStringEnd:
        case TokenKind::TStringStart:
        case TokenKind::TStringMiddle:
        case TokenKind::TStringEnd:
        case TokenKind::NonLogicalNewline:
        case TokenKind::Comment: return true;
        default: return false;
        }
    }

    // The values of a JoinedStr/TemplateStr with adjacent literal parts
    // merged into one, as Python reports them.
    void string_parts(int depth, List<Expr*> values) {
        // Counts printed entries, while `i` counts the parser's parts. They drift apart after a
        // merge: two literals followed by a field are parts 0, 1 and 2 but print as values[0] and
        // values[1].
        std::size_t index = 0;
        // The header has no increment because the body moves `i` itself, by one for a field and by
        // the length of the run for literals.
        for (std::size_t i = 0; i < values.size();) {
            const Expr* e = values[i];
            if (!isa<Constant>(e)) {
                expr(depth, label("values", index++), e);
                ++i;
                continue;
            }
            // The merged entry keeps the start of the first part, and its end moves along with
            // each part added below.
            Range range = e->range;
            std::string value;
            // The first part is already known to be a Constant, so this loop advances at least
            // once and the outer loop can't stall.
            for (; i < values.size(); ++i) {
                const Expr* part = values[i];
                if (!isa<Constant>(part)) break;
                const Constant& c = *cast<Constant>(part);
                // A part without pieces has its value rebuilt from the tokens it covers; one with
                // pieces is decoded like an ordinary string constant.
                value += c.pieces.empty() ? literal_part_value(part->range) : string_value(c, source_);
                range.end = part->range.end;
            }
            // Written by hand because no single node stands for the merged run. The format must
            // stay the same as that of the Constant case in expr().
            line(depth, label("values", index++),
                 "Constant" + position(range.start, range.end) + " kind=Str value=" + escape_bytes(value));
        }
    }

    // A view of the caller's text. Offsets in tokens and nodes index into it, so it must be the
    // same text that was parsed.
    std::string_view source_;
    LineMap map_;
    // A reference to the parser's token list, not a copy. literal_part_value() searches it, and
    // its indexes are shared with raw_middle_.
    const std::vector<Token>& tokens_;
    std::vector<bool> raw_middle_;
    // The caller's buffer, which is appended to, so the "FILE" line already in it stays in front
    // of the tree.
    std::string& out_;
    bool bom_ = false;
};

// Selects the report: Tree and Check both run the parser, Tokens runs the tokenizer alone.
enum class Mode { Tree, Tokens, Check };

// Writes the report for one file to stdout. It returns 1 just when the file can't be opened; a
// syntax error is part of the report and still returns 0, so a caller can compare expected errors
// like any other output.
int dump_file(const char* path, Mode mode) {
    // Binary mode prevents newline translation on platforms that do it, which would shift the byte
    // offsets being printed.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kel_dump_tree: cannot read %s\n", path);
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // This string is declared before the results and so outlives them, which matters because
    // tokens and names refer back to the text.
    const std::string text = buffer.str();
    std::string out = std::string("FILE ") + path + "\n";
    if (mode == Mode::Tokens) {
        const TokenizeResult result = tokenize(text);
        for (const Token& t : result.tokens) {
            out += std::string(token_kind_name(t.kind)) + " " + std::to_string(t.start) + " " + std::to_string(t.end) + "\n";
        }
        // Token mode lists all errors after the tokens with their byte offsets, whereas the
        // parsing modes below print just the first error, as text.
        for (const SyntaxError& e : result.errors) {
            out += "ERROR " + std::to_string(e.range.start) + " " + std::to_string(e.range.end) + " " + e.message + "\n";
        }
    } else {
        const ParseResult result = parse_module(text);
        // The errors are tested before the mode, so Tree and Check give the same "ERROR" line for
        // the same input, and no tree is printed for a file that has errors.
        if (!result.errors.empty()) {
            out += "ERROR " + result.errors.front().text() + "\n";
        } else if (mode == Mode::Check) {
            out += "OK\n";
        } else {
            // Takes the tokens from the parse result, so the dumper works with the very tokens the
            // tree was built from. The temporary lives until module() has returned.
            Dumper(text, result.tokens, out).module(result.module);
        }
    }
    // The report is collected in full and written in one call, so the tree of a file reaches
    // stdout only after the whole walk is done.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace
} // namespace kel::py

namespace {

int dump_main(int argc, char** argv) {
    using kel::py::Mode;
    // An option applies to the files after it: `a.py --check b.py` prints the tree of a.py and
    // just the check result of b.py. A later option replaces an earlier one.
    Mode mode = Mode::Tree;
    int status = 0;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--tokens") {
            mode = Mode::Tokens;
            continue;
        }
        if (arg == "--check") {
            mode = Mode::Check;
            continue;
        }
        // Any argument that is not one of the two options is taken as a path.
        ++files;
        // Combining with `|=` keeps an earlier failure while the remaining files are still
        // processed.
        status |= kel::py::dump_file(argv[i], mode);
    }
    // Options without a file also end here. The status 2 separates wrong usage from the 1 returned
    // for an unreadable file.
    if (files == 0) {
        std::fprintf(stderr, "usage: kel_dump_tree [--tokens | --check] FILE...\n");
        return 2;
    }
    return status;
}

} // namespace

// All the work runs inside the callback, parsing included, and the status from dump_main() becomes
// the exit code.
int main(int argc, char** argv) {
    // Printing a tree recurses as deep as the tree.
    return kel::run_on_large_stack([&] { return dump_main(argc, argv); });
}
