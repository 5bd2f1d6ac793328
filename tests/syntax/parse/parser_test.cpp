/*
 * Checks a Python parser by parsing small sources through Parsed and comparing the results as
 * text. Trees are rendered as compact shape strings, node ranges are cut out of the source, and
 * errors are rendered with their byte range, so most table rows are plain strings. Rows with the
 * same table type run through one parameterized body, which also checks the tree's invariants
 * where the parse must succeed. Separate tests then cover nesting limits, long flat input, arena
 * growth, a large fixture, an optional corpus and reuse of token storage. The tests share no
 * mutable state; only the ParseBuffers test depends on the order of its calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "python/syntax/parser.h"
#include "python/syntax/visitor.h"
#include "syntax/parse/parse_support.h"

namespace kel::py::testing {
namespace {

// Renders the top-level statements in source order with "; " between them, so "global a, b"
// followed by "nonlocal c" gives "Global(a b); Nonlocal(c)". An empty module gives an empty
// string, and so does a failed parse, whose body is empty too; callers therefore check ok() first.
std::string body_shape(const Parsed& p) {
    std::string out;
    // The separator is chosen by whether anything has been written yet, so there is none before
    // the first statement or after the last.
    for (const Stmt* s : p.result.module.body) out += (out.empty() ? "" : "; ") + shape(s, p.text);
    return out;
}

// ---------------------------------------------------------------- shapes

struct ShapeCase {
    // Python text given to the parser as is. Rows end in a line break because the grammar ends a
    // simple statement there.
    const char* source;
    // Expected rendering. ":S" and ":D" mark names and other targets that are stored or deleted,
    // "/P" a tuple written with its own parentheses, and "-" an optional child that is absent, as
    // in "Raise(- -)" for a bare raise.
    const char* shape;
};

// Carries no state of its own. It ties ShapeCase to the single test body below, so a new group of
// rows needs only another instantiation with an unused prefix.
class ParseShape : public ::testing::TestWithParam<ShapeCase> {};

// A parse failure stops the test at once and prints the parser's message, which says more than a
// mismatch against an empty shape would.
TEST_P(ParseShape, MatchesExpectedTree) {
    Parsed p(GetParam().source);
    ASSERT_TRUE(p.result.ok()) << p.error();
    EXPECT_EQ(body_shape(p), GetParam().shape);
    // The check returns a description of what is broken, and an empty string when nothing is.
    // Comparing with "" puts that description into the failure output.
    EXPECT_EQ(check_invariants(p), "");
}

// Several rows come in pairs that differ by one detail. "with (a, b):" has two items, while "with
// (a, b) as c:" has one item that is a tuple. "(y): str" lacks the "simple" mark that "x: int = 1"
// gets, because only a bare name counts. In ImportFrom the number counts leading dots, so "from
// .... import y" gives 4 even though the first three dots also spell an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Statements, ParseShape,
    ::testing::Values(
        ShapeCase{"x = y = 1\n", "Assign([x:S y:S] 1)"},
        ShapeCase{"a, *b = c\n", "Assign([Tuple(a:S Starred(b:S):S):S] c)"},
        ShapeCase{"(a, b) = [c, d] = e\n", "Assign([Tuple/P(a:S b:S):S List(c:S d:S):S] e)"},
        ShapeCase{"a.b[c] = d\n", "Assign([Subscript(Attribute(a .b) c):S] d)"},
        ShapeCase{"() = []\n", "Assign([Tuple/P():S] List())"},
        ShapeCase{"x += 1\n", "AugAssign(x:S Add 1)"},
        ShapeCase{"x: int = 1\n(y): str\na.b: int\n",
                  "AnnAssign(x:S int 1 simple); AnnAssign(y:S str -); AnnAssign(Attribute(a .b):S int -)"},
        ShapeCase{"del a, b[0], (c, d)\n", "Delete(a:D Subscript(b 0):D Tuple/P(c:D d:D):D)"},
        ShapeCase{"x = yield\ny = yield from z\n", "Assign([x:S] Yield(-)); Assign([y:S] YieldFrom(z))"},
        ShapeCase{"def f():\n    return *a, b\n", "Def(f [] [] Args() - [Return(Tuple(Starred(a) b))])"},
        ShapeCase{"for a, *b in c, d: pass\nelse: pass\n",
                  "For(Tuple(a:S Starred(b:S):S):S Tuple(c d) [Pass] [Pass])"},
        ShapeCase{"while x: break\nelse: continue\n", "While(x [Break] [Continue])"},
        ShapeCase{"if a: pass\nelif b: pass\nelif c: pass\nelse: pass\n",
                  "If(a [Pass] elif(b [Pass]) elif(c [Pass]) else([Pass]))"},
        ShapeCase{"with a as b, c: pass\n", "With([a as b:S c] [Pass])"},
        ShapeCase{"with (a as b, c as (d, e),): pass\n", "With([a as b:S c as Tuple/P(d:S e:S):S] [Pass])"},
        ShapeCase{"with (a, b): pass\n", "With([a b] [Pass])"},
        ShapeCase{"with (a, b) as c: pass\n", "With([Tuple/P(a b) as c:S] [Pass])"},
        ShapeCase{"with (x for x in y): pass\n", "With([GeneratorExp(x for x:S in y)] [Pass])"},
        ShapeCase{"try: pass\nexcept E as e: pass\nexcept: pass\nelse: pass\nfinally: pass\n",
                  "Try([Pass] except(E as e [Pass]) except(- [Pass]) [Pass] [Pass])"},
        ShapeCase{"try: pass\nexcept* (A, B): pass\n", "TryStar([Pass] except(Tuple/P(A B) [Pass]) [] [])"},
        ShapeCase{"try: pass\nexcept A, B: pass\n", "Try([Pass] except(Tuple(A B) [Pass]) [] [])"},
        ShapeCase{"raise E from c\nraise\nassert x, 'm'\n", "Raise(E c); Raise(- -); Assert(x 'm')"},
        ShapeCase{"import a.b as c, d\n", "Import(a.b as c d)"},
        ShapeCase{"from ...a.b import (c as d, e,)\nfrom . import x\nfrom .... import y\nfrom m import *\n",
                  "ImportFrom(a.b 3 [c as d e]); ImportFrom(- 1 [x]); ImportFrom(- 4 [y]); ImportFrom(m 0 [*])"},
        ShapeCase{"global a, b\nnonlocal c\n", "Global(a b); Nonlocal(c)"},
        ShapeCase{"type X[T: int = str, *Ts, **P] = list[T]\n",
                  "TypeAlias(X:S [T:int=str *Ts **P] Subscript(list T))"},
        ShapeCase{"def f[T](a, /, b=1, *c, d, e=2, **g) -> int: pass\n",
                  "Def(f [] [T] Args(a / b=1 *c d e=2 **g) int [Pass])"},
        ShapeCase{"def f(*, a, b: int = 2): pass\n", "Def(f [] [] Args(* a b:int=2) - [Pass])"},
        ShapeCase{"def f(*args: *Ts): pass\n", "Def(f [] [] Args(*args:Starred(Ts)) - [Pass])"},
        ShapeCase{"@a.b(c)\n@d\nclass A(B, metaclass=M, **kw): pass\n",
                  "Class(A [Call(Attribute(a .b) [c] []) d] [] [B] [metaclass=M **kw] [Pass])"},
        ShapeCase{"@(lambda f: f)\nasync def g(): pass\n", "AsyncDef(g [Lambda(Args(f) f)] [] Args() - [Pass])"},
        ShapeCase{"async def f():\n    async for x in y: pass\n    async with a: pass\n    await z\n",
                  "AsyncDef(f [] [] Args() - [AsyncFor(x:S y [Pass] []) AsyncWith([a] [Pass]) Expr(Await(z))])"},
        ShapeCase{"class C[T: (int, str), **P]: x = 1; y = 2;\n",
                  "Class(C [] [T:Tuple/P(int str) **P] [] [] [Assign([x:S] 1) Assign([y:S] 2)])"}));

// These words are keywords only where a whole statement bears it out, so the first token cannot
// decide. "match -x" is a subtraction, and "match[x]: int = 2" is an annotated assignment,
// although a colon follows what could be a match subject.
INSTANTIATE_TEST_SUITE_P(
    SoftKeywordsAsNames, ParseShape,
    ::testing::Values(ShapeCase{"match = 1\ncase = 2\ntype = 3\n_ = 4\n",
                                "Assign([match:S] 1); Assign([case:S] 2); Assign([type:S] 3); Assign([_:S] 4)"},
                      ShapeCase{"match(x)\ntype(x)\nprint(match.group, type.mro)\n",
                                "Expr(Call(match [x] [])); Expr(Call(type [x] [])); "
                                "Expr(Call(print [Attribute(match .group) Attribute(type .mro)] []))"},
                      ShapeCase{"match[x] = 1\nmatch[x]: int = 2\nmatch -x\n",
                                "Assign([Subscript(match x):S] 1); AnnAssign(Subscript(match x):S int 2); "
                                "Expr(Sub(match x))"},
                      ShapeCase{"type.x = 1\ntype[int] = 2\n",
                                "Assign([Attribute(type .x):S] 1); Assign([Subscript(type int):S] 2)"}));

// Nesting in the expected text shows precedence and grouping: "-a ** -b" is USub(Pow(a USub(b))),
// since the power binds tighter than the minus on its left but not the one on its right. Chains of
// "or" or "and" are one flat node, while "a - b - c" nests to the left. IfExp prints its condition
// first. Call arguments are split into positional and keyword lists, so "f(a=1, *b)" shows the
// starred one first. "a[*b]" yields a tuple of one.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ParseShape,
    ::testing::Values(
        ShapeCase{"a or b or c and d and e\n", "Expr(Or(a b And(c d e)))"},
        ShapeCase{"not a < b <= c\n", "Expr(Not(Compare(a Lt b LtE c)))"},
        ShapeCase{"a is not b not in c in d\n", "Expr(Compare(a IsNot b NotIn c In d))"},
        ShapeCase{"a if b else c if d else e\n", "Expr(IfExp(b a IfExp(d c e)))"},
        ShapeCase{"-a ** -b\n", "Expr(USub(Pow(a USub(b))))"},
        ShapeCase{"a - b - c * d ** e ** f\n", "Expr(Sub(Sub(a b) Mult(c Pow(d Pow(e f)))))"},
        ShapeCase{"a | b ^ c & d << e + f @ g // h % i\n",
                  "Expr(BitOr(a BitXor(b BitAnd(c LShift(d Add(e Mod(FloorDiv(MatMult(f g) h) i)))))))"},
        ShapeCase{"await a.b(c)[d]\n", "Expr(Await(Subscript(Call(Attribute(a .b) [c] []) d)))"},
        ShapeCase{"f(a, *b, c=1, **d)\n", "Expr(Call(f [a Starred(b)] [c=1 **d]))"},
        ShapeCase{"f(a=1, *b)\n", "Expr(Call(f [Starred(b)] [a=1]))"},
        ShapeCase{"f(x for x in y if x)\n", "Expr(Call(f [GeneratorExp(x for x:S in y if x)] []))"},
        ShapeCase{"[x async for x in y if x if z for w in x]\n",
                  "Expr(ListComp(x async for x:S in y if x if z for w:S in x))"},
        ShapeCase{"{a: b for a, b in c}\n{a for a in b}\n",
                  "Expr(DictComp(a:b for Tuple(a:S b:S):S in c)); Expr(SetComp(a for a:S in b))"},
        ShapeCase{"{**a, 'b': 1}\n{*a, b}\n{}\n", "Expr(Dict(**a 'b':1)); Expr(Set(Starred(a) b)); Expr(Dict())"},
        ShapeCase{"a[*b]\na[1:2, ::3]\na[:]\n",
                  "Expr(Subscript(a Tuple(Starred(b)))); Expr(Subscript(a Tuple(Slice(1 2 -) Slice(- - 3)))); "
                  "Expr(Subscript(a Slice(- - -)))"},
        ShapeCase{"a[b:=1]\n", "Expr(Subscript(a Walrus(b:S 1)))"},
        ShapeCase{"if (n := 10) > 5: pass\n", "If(Compare(Walrus(n:S 10) Gt 5) [Pass])"},
        ShapeCase{"[y := f(x), y**2]\n", "Expr(List(Walrus(y:S Call(f [x] [])) Pow(y 2)))"},
        ShapeCase{"lambda *a, b=1, **c: 0\nlambda: (yield)\n",
                  "Expr(Lambda(Args(*a b=1 **c) 0)); Expr(Lambda(Args() Yield(-)))"},
        ShapeCase{"x = 1 if 2 else 3, 4\n", "Assign([x:S] Tuple(IfExp(2 1 3) 4))"},
        ShapeCase{"(yield a), b\n", "Expr(Tuple(Yield(a) b))"},
        ShapeCase{"print(*args, sep='')\n", "Expr(Call(print [Starred(args)] [sep='']))"},
        ShapeCase{"x = ...\ny = None, True, False\n", "Assign([x:S] ...); Assign([y:S] Tuple(None True False))"}));

// Literal parts are shown as the source text they span, so a run that joins a plain string to an
// f-string keeps the inner quotes and prefix, as in "x" f"y. A field with "=" adds its own text as
// a literal, blanks included, and takes conversion r; in the ":>3" row the explicit "!s" replaces
// that default.
INSTANTIATE_TEST_SUITE_P(
    Strings, ParseShape,
    ::testing::Values(
        ShapeCase{"'a' \"b\"\n", "Expr('a' \"b\")"},
        ShapeCase{"f'a{b!r:>{w}}' 'c'\n", "Expr(JoinedStr(a FV(b r JoinedStr(> FV(w - -))) 'c'))"},
        // Adjacent literal parts join into one Constant spanning them.
        ShapeCase{"\"x\" f\"y{z}\"\n", "Expr(JoinedStr(\"x\" f\"y FV(z - -)))"},
        ShapeCase{"f\"{x=}\"\n", "Expr(JoinedStr(x= FV(x r -)))"},
        ShapeCase{"f\"{ x = !s:>3}\"\n", "Expr(JoinedStr( x =  FV(x s JoinedStr(>3))))"},
        // Empty literal parts vanish, but an empty plain string still
        // widens the literal run it joins.
        ShapeCase{"f'' ''\nf'{x}' ''\n", "Expr(JoinedStr()); Expr(JoinedStr(FV(x - -)))"},
        ShapeCase{"f\"{x}a\" \"\" f\"\"\n", "Expr(JoinedStr(FV(x - -) a\" \"\"))"},
        ShapeCase{"f'{a:{b}.{c}f}'\n", "Expr(JoinedStr(FV(a - JoinedStr(FV(b - -) . FV(c - -) f))))"},
        ShapeCase{"f'{f\"{x}\"}'\n", "Expr(JoinedStr(FV(JoinedStr(FV(x - -)) - -)))"},
        ShapeCase{"t'a{b!r}' t'c'\n", "Expr(TemplateStr(a Interp(b r -) c))"}));

// Small differences in spelling select different patterns. A bare name captures and "_" is a
// wildcard, but a dotted name such as "p.q" is a value to compare with. "(c)" is only a grouped
// capture, while "()" and "1, 2" are sequences. In a sequence "*rest" and "*_" both stand for the
// starred part, and a mapping's "**rest" is kept apart from its keys.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ParseShape,
    ::testing::Values(
        ShapeCase{"match x:\n    case 1 | -2 | 3 + 4j: pass\n",
                  "Match(x case(OrP(Value(1) Value(USub(2)) Value(Add(3 4j))) [Pass]))"},
        ShapeCase{"match x:\n    case None | True: pass\n    case _: pass\n",
                  "Match(x case(OrP(Singleton(None) Singleton(True)) [Pass]) case(_ [Pass]))"},
        ShapeCase{"match x, y:\n    case [a, *rest] if a: pass\n    case (b, *_): pass\n",
                  "Match(Tuple(x y) case(Seq(a *rest) if a [Pass]) case(Seq(b *_) [Pass]))"},
        ShapeCase{"match x:\n    case 1, 2: pass\n    case (c): pass\n    case (): pass\n",
                  "Match(x case(Seq(Value(1) Value(2)) [Pass]) case(c [Pass]) case(Seq() [Pass]))"},
        ShapeCase{"match x:\n    case {'k': v, a.b: 1, **rest}: pass\n",
                  "Match(x case(Map('k':v Attribute(a .b):Value(1) **rest) [Pass]))"},
        ShapeCase{"match x:\n    case Point(0, y=p.q) as pt: pass\n",
                  "Match(x case(As(ClassP(Point [Value(0)] [y=Value(Attribute(p .q))]) pt) [Pass]))"},
        ShapeCase{"match x:\n    case a.B(): pass\n    case 'a' 'b': pass\n",
                  "Match(x case(ClassP(Attribute(a .B) [] []) [Pass]) case(Value('a' 'b') [Pass]))"},
        ShapeCase{"match (x):\n    case [1, [2, *_]]: pass\n",
                  "Match(x case(Seq(Value(1) Seq(Value(2) *_)) [Pass]))"}));

// Identifiers compare in NFKC form, as Python does; ranges stay on the
// source text.
TEST(ParseNames, NonAsciiIdentifiersAreNormalized) {
    // The target is five fullwidth letters of three bytes each, and the value is the micro sign
    // U+00B5. NFKC turns them into "width" and the Greek letter mu, U+03BC, so both names differ
    // from their source bytes.
    Parsed p("\xef\xbd\x97\xef\xbd\x89\xef\xbd\x84\xef\xbd\x94\xef\xbd\x88 = \xc2\xb5\n");
    ASSERT_TRUE(p.result.ok()) << p.error();
    EXPECT_EQ(body_shape(p), "Assign([width:S] \xce\xbc)");
    // The target has index 1 although it comes first in the source: matching nodes are not
    // numbered by position here, and the value's name is counted before it. The text found is the
    // original fifteen bytes, not the five of "width".
    EXPECT_EQ(span_text(p, "Name", 1), "\xef\xbd\x97\xef\xbd\x89\xef\xbd\x84\xef\xbd\x94\xef\xbd\x88");
}

// Names are normalized wherever they stand relative to other non-ASCII
// text (in strings, comments, other names), as plain names, attributes and
// keyword arguments, and when a speculative parse goes back over them.
// "\xef\xac\x81" is the ligature U+FB01, NFKC "fi"; "\xc3\xa9" is e-acute.
INSTANTIATE_TEST_SUITE_P(
    NonAsciiNames, ParseShape,
    ::testing::Values(
        ShapeCase{"\xef\xac\x81 = 1\n", "Assign([fi:S] 1)"},
        ShapeCase{"s = '\xc3\xa9'\n\xef\xac\x81 = abc\n", "Assign([s:S] '\xc3\xa9'); Assign([fi:S] abc)"},
        ShapeCase{"# \xc3\xa9\nx.\xef\xac\x81(\xef\xac\x81=\xef\xac\x81)\n",
                  "Expr(Call(Attribute(x .fi) [] [fi=fi]))"},
        ShapeCase{"a\xef\xac\x81" "b = \xc3\xa9\xef\xac\x81 + a\n", "Assign([afib:S] Add(\xc3\xa9" "fi a))"},
        ShapeCase{"'\xc3\xa9'\nmatch \xef\xac\x81:\n    case x.\xef\xac\x81: pass\n",
                  "Expr('\xc3\xa9'); Match(fi case(Value(Attribute(x .fi)) [Pass]))"},
        ShapeCase{"with (\xef\xac\x81, '\xc3\xa9') as t: pass\n",
                  "With([Tuple/P(fi '\xc3\xa9') as t:S] [Pass])"}));

// ---------------------------------------------------------------- ranges

struct SpanCase {
    // The same source often serves several rows, each of which picks out another node or name in
    // it.
    const char* source;
    // Either a node kind, such as "Alias", or a kind and a part of it, such as "Alias.asname", for
    // names that have a range but no node of their own.
    const char* label;
    // Zero-based index among the matches for the label. An outer node is counted before those
    // inside it: in "a.b.c", "Attribute.attr" 0 is "c" and 1 is "b".
    std::size_t nth;
    // The exact source slice, so a range that is one blank, comma or parenthesis too wide or too
    // narrow fails.
    const char* text;
};

// Ties SpanCase to the test body below, in the same way as ParseShape does for shapes.
class ParseSpan : public ::testing::TestWithParam<SpanCase> {};

// Compares text instead of offsets, which keeps the rows readable. The parse must succeed first,
// because a failed one has no statements to search.
TEST_P(ParseSpan, CoversExpectedText) {
    Parsed p(GetParam().source);
    ASSERT_TRUE(p.result.ok()) << p.error();
    EXPECT_EQ(span_text(p, GetParam().label, GetParam().nth), GetParam().text);
    EXPECT_EQ(check_invariants(p), "");
}

// What belongs to a definition differs by kind. A decorated function or class starts at its first
// "@". An Arg leaves out its stars and its default, so "a: int = 1" gives "a: int" and "*args:
// str" gives "args: str". Type parameters include both, as in "T: int = str" and "**P". A class
// body that ends in ";" takes that character into the class.
INSTANTIATE_TEST_SUITE_P(
    Definitions, ParseSpan,
    ::testing::Values(SpanCase{"@dec\ndef f(): pass\n", "FunctionDef", 0, "@dec\ndef f(): pass"},
                      SpanCase{"@dec\ndef f(): pass\n", "FunctionDef.name", 0, "f"},
                      SpanCase{"@a\n@b\nclass C: pass\n", "ClassDef", 0, "@a\n@b\nclass C: pass"},
                      SpanCase{"class C:\n    x = 1;\n", "ClassDef", 0, "class C:\n    x = 1;"},
                      SpanCase{"def f(a: int = 1, *args: str, **kw): pass\n", "Arg", 0, "a: int"},
                      SpanCase{"def f(a: int = 1, *args: str, **kw): pass\n", "Arg", 1, "args: str"},
                      SpanCase{"def f(a: int = 1, *args: str, **kw): pass\n", "Arg.name", 2, "kw"},
                      SpanCase{"def f(a: (int) = 1): pass\n", "Arg", 0, "a: (int)"},
                      SpanCase{"def f[T: int = str](): pass\n", "TypeVar", 0, "T: int = str"},
                      SpanCase{"def f[*Ts, **P](): pass\n", "ParamSpec", 0, "**P"},
                      SpanCase{"def f[*Ts, **P](): pass\n", "TypeVarTuple.name", 0, "Ts"},
                      SpanCase{"lambda a, b=1: 0\n", "Lambda", 0, "lambda a, b=1: 0"}));

// An If covers the whole chain, and its first branch has no clause of its own: IfClause 0 is the
// "elif" and 1 the "else". A simple statement leaves out its ";" even though the block around it
// ends after one. In "(1 | 2) as y" the parentheses belong to the MatchAs and not to the MatchOr
// inside.
INSTANTIATE_TEST_SUITE_P(
    Clauses, ParseSpan,
    ::testing::Values(
        SpanCase{"if a:\n    x = 1\nelif b:\n    y = 2\nelse:\n    z = 3\n", "If", 0,
                 "if a:\n    x = 1\nelif b:\n    y = 2\nelse:\n    z = 3"},
        SpanCase{"if a:\n    x = 1\nelif b:\n    y = 2\nelse:\n    z = 3\n", "IfClause", 0, "elif b:\n    y = 2"},
        SpanCase{"if a:\n    x = 1\nelif b:\n    y = 2\nelse:\n    z = 3\n", "IfClause", 1, "else:\n    z = 3"},
        // A compound statement ends after a trailing `;` of its last line.
        SpanCase{"if a:\n    b; c;\n", "If", 0, "if a:\n    b; c;"},
        SpanCase{"if a:\n    b; c;\n", "Expr", 1, "c"},
        SpanCase{"try:\n    pass\nexcept E as err:\n    pass\n", "ExceptHandler", 0, "except E as err:\n    pass"},
        SpanCase{"try:\n    pass\nexcept E as err:\n    pass\n", "ExceptHandler.name", 0, "err"},
        SpanCase{"try:\n    pass\nexcept A, B:\n    pass\n", "Tuple", 0, "A, B"},
        SpanCase{"match x:\n    case [a, *rest] if a:\n        pass\n", "MatchCase", 0,
                 "case [a, *rest] if a:\n        pass"},
        SpanCase{"match x:\n    case [a, *rest] if a: pass\n", "MatchStar", 0, "*rest"},
        SpanCase{"match x:\n    case [a, *rest] if a: pass\n", "MatchStar.name", 0, "rest"},
        SpanCase{"match x:\n    case {**kw}: pass\n", "MatchMapping.rest", 0, "kw"},
        SpanCase{"match x:\n    case C(k=1): pass\n", "MatchClass.kwd_attr", 0, "k"},
        SpanCase{"match x:\n    case (1 | 2) as y: pass\n", "MatchAs", 0, "(1 | 2) as y"},
        SpanCase{"match x:\n    case (1 | 2) as y: pass\n", "MatchOr", 0, "1 | 2"},
        SpanCase{"match x:\n    case 1, *_: pass\n", "MatchSequence", 0, "1, *_"}));

// A module name leaves out its leading dots, which the tree stores as a count. A keyword argument
// without a name still has a range, and that range starts at the stars: "**rest".
INSTANTIATE_TEST_SUITE_P(
    Names, ParseSpan,
    ::testing::Values(SpanCase{"import os.path as p\n", "Alias", 0, "os.path as p"},
                      SpanCase{"import os.path as p\n", "Alias.name", 0, "os.path"},
                      SpanCase{"import os.path as p\n", "Alias.asname", 0, "p"},
                      SpanCase{"from ..pkg.mod import (a as b)\n", "ImportFrom.module", 0, "pkg.mod"},
                      SpanCase{"from ..pkg.mod import (a as b)\n", "Alias", 0, "a as b"},
                      SpanCase{"from m import *\n", "Alias", 0, "*"},
                      SpanCase{"f(key=val, **rest)\n", "Keyword", 0, "key=val"},
                      SpanCase{"f(key=val, **rest)\n", "Keyword.arg", 0, "key"},
                      SpanCase{"f(key=val, **rest)\n", "Keyword", 1, "**rest"},
                      SpanCase{"a.b.c\n", "Attribute", 0, "a.b.c"},
                      SpanCase{"a.b.c\n", "Attribute.attr", 0, "c"},
                      SpanCase{"a.b.c\n", "Attribute.attr", 1, "b"},
                      SpanCase{"global a, b\n", "Global.name", 1, "b"},
                      SpanCase{"def f():\n    nonlocal x\n", "Nonlocal.name", 0, "x"}));

// Parentheses count as part of a node only when they are part of its syntax: "(1, 2)" keeps them,
// while "((a))" and "(y := 1)" give the bare inside. A generator that is the sole argument of a
// call takes the call's parentheses as its own. Trailing commas stay in a tuple. A format
// specifier is a JoinedStr whose range includes the colon, as in ":>{w}", although its shape is
// printed without it.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ParseSpan,
    ::testing::Values(SpanCase{"x = (1, 2)\n", "Tuple", 0, "(1, 2)"},
                      SpanCase{"x = 1, 2,\n", "Tuple", 0, "1, 2,"},
                      SpanCase{"x = ((a))\n", "Name", 0, "a"},
                      // A parenthesized operand widens its parent to the
                      // parentheses, as CPython's positions do.
                      SpanCase{"(a) + b\n", "BinOp", 0, "(a) + b"},
                      SpanCase{"(a).b\n", "Attribute", 0, "(a).b"},
                      SpanCase{"not (a)\n", "UnaryOp", 0, "not (a)"},
                      SpanCase{"(a) if (b) else (c)\n", "IfExp", 0, "(a) if (b) else (c)"},
                      SpanCase{"(a) and (b)\n", "BoolOp", 0, "(a) and (b)"},
                      SpanCase{"f((x))\n", "Call", 0, "f((x))"},
                      SpanCase{"f(x for x in y)\n", "GeneratorExp", 0, "(x for x in y)"},
                      SpanCase{"(x for x in y)\n", "GeneratorExp", 0, "(x for x in y)"},
                      SpanCase{"a[1:]\n", "Slice", 0, "1:"},
                      SpanCase{"a[::2]\n", "Slice", 0, "::2"},
                      SpanCase{"a[1:2, 3]\n", "Tuple", 0, "1:2, 3"},
                      SpanCase{"(y := 1)\n", "NamedExpr", 0, "y := 1"},
                      SpanCase{"*a, b = c\n", "Starred", 0, "*a"},
                      SpanCase{"'a' 'b'\n", "Constant.piece", 1, "'b'"},
                      SpanCase{"f'a{b}c'\n", "Constant", 0, "a"},
                      SpanCase{"f'a{b!r}c'\n", "FormattedValue", 0, "{b!r}"},
                      SpanCase{"f'{b:>{w}}'\n", "JoinedStr", 1, ":>{w}"},
                      SpanCase{"'x' f'{b}' 'y'\n", "JoinedStr", 0, "'x' f'{b}' 'y'"}));

// The full range of a decorated definition starts at the decorators, so keyword_start is the field
// that finds the definition line itself. For an async function it points at "async" and not at
// "def".
TEST(ParseRanges, DefinitionKeywordStart) {
    Parsed p("@a\n@b\nasync def f(): pass\n@c\nclass C: pass\n");
    ASSERT_TRUE(p.result.ok()) << p.error();
    const auto* f = cast<FunctionDef>(p.first());
    const auto* c = cast<ClassDef>(static_cast<const Stmt*>(p.result.module.body[1]));
    // Both words happen to be five characters long, hence the same length in this check and the
    // next.
    EXPECT_EQ(p.text.substr(f->keyword_start, 5), "async");
    EXPECT_EQ(p.text.substr(c->keyword_start, 5), "class");
    EXPECT_EQ(f->range.start, 0u);
}

// The three bytes EF BB BF are the UTF-8 byte order mark. The check reads text and not offsets, so
// it leaves open whether positions count those bytes.
TEST(ParseRanges, ByteOrderMarkIsSkipped) {
    Parsed p("\xef\xbb\xbfx = 1\n");
    ASSERT_TRUE(p.result.ok()) << p.error();
    EXPECT_EQ(span_text(p, "Assign"), "x = 1");
}

// Covers input with no statement at all, including input without a final line break and a line of
// blanks only, which must not count as indentation.
TEST(ParseRanges, EmptyAndBlankSources) {
    for (const char* source : {"", "\n", "# only a comment", "\n\n   \n# c\n"}) {
        Parsed p(source);
        // An empty body does not prove success, since a failed parse has one too, so ok() is
        // checked separately.
        EXPECT_TRUE(p.result.ok()) << source << ": " << p.error();
        EXPECT_TRUE(p.result.module.body.empty()) << source;
    }
}

// The parser has to step over comments without removing them from the list it returns, so that
// users of the tokens can still find them.
TEST(ParseTokens, CommentsAndNewlinesStayInTheTokenList) {
    Parsed p("x = 1  # note\n\ny = 2\n");
    ASSERT_TRUE(p.result.ok()) << p.error();
    int comments = 0;
    // The comparison yields 0 or 1, so the sum is the number of comment tokens.
    for (const Token& t : p.result.tokens) comments += t.kind == TokenKind::Comment;
    EXPECT_EQ(comments, 1);
    EXPECT_EQ(p.result.module.body.size(), 2u);
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
    // Holds the error under test and may have valid statements before it, as in "x = 1" followed
    // by an indented line.
    const char* source;
    // The whole rendered message, with a half-open byte range at the end. In "x = " plus a line
    // break, the break is byte 4, so the range reads 4..5.
    const char* error;
};

// Ties ErrorCase to the test body below.
class ParseError : public ::testing::TestWithParam<ErrorCase> {};

// Expects exactly one rendered error. A change of wording or of range breaks a row, so both are
// part of what is fixed here.
TEST_P(ParseError, ReportsFirstError) {
    Parsed p(GetParam().source);
    EXPECT_EQ(p.error(), GetParam().error);
    // A failed parse hands back no partial tree, not even the statements that came before the
    // error.
    EXPECT_TRUE(p.result.module.body.empty());
}

// The range covers the token found where an expression should begin. That token may be the line
// break itself, as after "return not", where it is byte 10.
INSTANTIATE_TEST_SUITE_P(
    MissingExpression, ParseError,
    ::testing::Values(ErrorCase{"x = \n", "Expected an expression at byte range 4..5"},
                      ErrorCase{"f(,)\n", "Expected an expression at byte range 2..3"},
                      ErrorCase{"x = 1 +\n", "Expected an expression at byte range 7..8"},
                      ErrorCase{"if :\n    pass\n", "Expected an expression at byte range 3..4"},
                      ErrorCase{"return not\n", "Expected an expression at byte range 10..11"}));

// The hint about "==" appears for a sole target such as "1 = x", but not for an element inside a
// tuple or a later target in a chain. The range picks out the offending part: in "(a, 1) = x" that
// is the 1 at 4..5. Augmented assignment rejects a tuple as a whole, so there the range is the
// full 0..6.
INSTANTIATE_TEST_SUITE_P(
    Targets, ParseError,
    ::testing::Values(
        ErrorCase{"1 = x\n", "cannot assign to literal here. Maybe you meant '==' instead of '='? at byte range 0..1"},
        ErrorCase{"f() = 1\n",
                  "cannot assign to function call here. Maybe you meant '==' instead of '='? at byte range 0..3"},
        ErrorCase{"(a, 1) = x\n", "cannot assign to literal at byte range 4..5"},
        ErrorCase{"x = f() = 1\n", "cannot assign to function call at byte range 4..7"},
        ErrorCase{"x = yield = 1\n", "assignment to yield expression not possible at byte range 4..9"},
        ErrorCase{"None = 1\n", "cannot assign to None at byte range 0..4"},
        ErrorCase{"del f()\n", "cannot delete function call at byte range 4..7"},
        ErrorCase{"del *a\n", "cannot delete starred at byte range 4..6"},
        ErrorCase{"del (a, *b)\n", "cannot delete starred at byte range 8..10"},
        ErrorCase{"a + 1 += 1\n", "'expression' is an illegal expression for augmented assignment at byte range 0..5"},
        ErrorCase{"(a, b) += 1\n", "'tuple' is an illegal expression for augmented assignment at byte range 0..6"},
        ErrorCase{"for 1 in x: pass\n", "cannot assign to literal at byte range 4..5"},
        ErrorCase{"with a as f(): pass\n", "cannot assign to function call at byte range 10..13"},
        ErrorCase{"[x for 1 in y]\n", "cannot assign to literal at byte range 7..8"},
        ErrorCase{"(a.b := 1)\n", "cannot use assignment expressions with attribute at byte range 1..4"},
        ErrorCase{"a, b: int\n", "only single target (not tuple) can be annotated at byte range 0..4"},
        ErrorCase{"f(): int\n", "illegal target for annotation at byte range 0..3"}));

// Order and context decide these. A bare generator must be the only argument, and even a trailing
// comma after it is an error. "f(a=1, b)" and "f(**a, b)" get different messages, depending on
// what came before the positional argument. For "f(a.b=1)" the range takes in the "=", 2..6, while
// for "f(*a=1)" it is only the starred part, 2..4.
INSTANTIATE_TEST_SUITE_P(
    CallsAndStars, ParseError,
    ::testing::Values(
        ErrorCase{"f(**a, *b)\n", "iterable argument unpacking follows keyword argument unpacking at byte range 7..9"},
        ErrorCase{"f(a=1, b)\n", "positional argument follows keyword argument at byte range 7..8"},
        ErrorCase{"f(**a, b)\n", "positional argument follows keyword argument unpacking at byte range 7..8"},
        ErrorCase{"f(x for x in y, 1)\n", "Generator expression must be parenthesized at byte range 2..14"},
        ErrorCase{"f(1, x for x in y)\n", "Generator expression must be parenthesized at byte range 5..17"},
        ErrorCase{"f(x for x in y,)\n", "Generator expression must be parenthesized at byte range 2..14"},
        ErrorCase{"class A(x for x in y): pass\n", "invalid syntax at byte range 8..20"},
        ErrorCase{"f(a.b=1)\n", "expression cannot contain assignment, perhaps you meant \"==\"? at byte range 2..6"},
        ErrorCase{"f(*a=1)\n", "cannot assign to iterable argument unpacking at byte range 2..4"},
        ErrorCase{"f(a b)\n", "invalid syntax. Perhaps you forgot a comma? at byte range 4..5"},
        ErrorCase{"(*a)\n", "cannot use starred expression here at byte range 1..3"},
        ErrorCase{"[*a for a in b]\n", "iterable unpacking cannot be used in comprehension at byte range 1..3"},
        ErrorCase{"{**a for a in b}\n", "dict unpacking cannot be used in dict comprehension at byte range 0..4"},
        ErrorCase{"a := 1\n", "invalid syntax at byte range 2..4"},
        ErrorCase{"print 'x'\n", "Missing parentheses in call to 'print'. Did you mean print(...)? at byte range 0..9"},
        ErrorCase{"if a: pass; else: pass\n", "invalid syntax at byte range 12..16"},
        ErrorCase{"a[*b:c]\n", "invalid syntax at byte range 4..5"}));

// A bare "*" needs a named parameter after it, and "**k" does not count as one, so the range stays
// on the star at 6..7. Functions and lambdas give the same message for a missing default. An empty
// type parameter list is reported over both brackets, 7..9.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ParseError,
    ::testing::Values(
        ErrorCase{"def f(a=1, b): pass\n",
                  "parameter without a default follows parameter with a default at byte range 11..12"},
        ErrorCase{"lambda a=1, b: 0\n",
                  "parameter without a default follows parameter with a default at byte range 12..13"},
        ErrorCase{"def f(*): pass\n", "named arguments must follow bare * at byte range 6..7"},
        ErrorCase{"def f(*, **k): pass\n", "named arguments must follow bare * at byte range 6..7"},
        ErrorCase{"def f(*a, *b): pass\n", "* argument may appear only once at byte range 10..11"},
        ErrorCase{"def f(**a, b): pass\n", "arguments cannot follow var-keyword argument at byte range 11..12"},
        ErrorCase{"def f(a, /, /): pass\n", "/ may appear only once at byte range 12..13"},
        ErrorCase{"def f(*a, /): pass\n", "/ must be ahead of * at byte range 10..11"},
        ErrorCase{"def f(/): pass\n", "at least one argument must precede / at byte range 6..7"},
        ErrorCase{"def f(*a=1): pass\n", "var-positional argument cannot have default value at byte range 8..9"},
        ErrorCase{"def f:\n    pass\n", "expected '(' at byte range 5..6"},
        ErrorCase{"class A[]: pass\n", "Type parameter list cannot be empty at byte range 7..9"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseError,
    ::testing::Values(
        ErrorCase{"if x:\npass\n", "expected an indented block after 'if' statement on line 1 at byte range 6..10"},
        ErrorCase{"def f():\nreturn\n",
                  "expected an indented block after function definition on line 1 at byte range 9..15"},
        ErrorCase{"x = 1\n    y = 2\n", "unexpected indent at byte range 6..10"},
        ErrorCase{"if x\n    pass\n", "expected ':' at byte range 4..5"},
        ErrorCase{"a if b\n", "expected 'else' after 'if' expression at byte range 0..6"},
        ErrorCase{"try:\n    pass\nx = 1\n", "expected 'except' or 'finally' block at byte range 14..15"},
        ErrorCase{"try:\n  pass\nexcept* A:\n  pass\nexcept B:\n  pass\n",
                  "cannot have both 'except' and 'except*' on the same 'try' at byte range 30..36"},
        ErrorCase{"try:\n  pass\nexcept A, B as e:\n  pass\n",
                  "multiple exception types must be parenthesized when using 'as' at byte range 19..23"},
        ErrorCase{"try:\n  pass\nexcept*:\n  pass\n", "expected one or more exception types at byte range 19..20"},
        ErrorCase{"from . import a,\n", "trailing comma not allowed without surrounding parentheses at byte range 14..16"},
        ErrorCase{"match x:\n    case 1j + 2: pass\n", "real number required in complex literal at byte range 18..20"},
        ErrorCase{"match x:\n    case C(a=1, b): pass\n",
                  "positional patterns follow keyword patterns at byte range 25..26"},
        ErrorCase{"match x:\n    case a as _: pass\n", "cannot use '_' as a target at byte range 23..24"}));

// A clash between bytes and text is reported at the later literal, whichever kind it is, but
// mixing in a t-string is reported over the whole run, 0..10. Errors inside a field use offsets in
// the full source, so the word "lambda" in the last row is 3..9.
INSTANTIATE_TEST_SUITE_P(
    Literals, ParseError,
    ::testing::Values(
        ErrorCase{"b'a' 'b'\n", "cannot mix bytes and nonbytes literals at byte range 5..8"},
        ErrorCase{"f'{x}' b'a'\n", "cannot mix bytes and nonbytes literals at byte range 7..11"},
        ErrorCase{"t'{x}' 'a'\n", "cannot mix t-string literals with string or bytes literals at byte range 0..10"},
        ErrorCase{"f'{}'\n", "f-string: valid expression required before '}' at byte range 3..4"},
        ErrorCase{"f'{x!z}'\n", "f-string: invalid conversion character 'z': expected 's', 'r', or 'a' at byte range 5..6"},
        ErrorCase{"f'{x!}'\n", "f-string: missing conversion character at byte range 5..6"},
        ErrorCase{"f'{lambda: 1}'\n", "f-string: lambda expressions are not allowed without parentheses at byte range 3..9"}));

// The tokenizer's error wins when the parser reaches the place where the
// tokenizer stopped; an earlier parse error wins otherwise.
TEST(ParseErrors, TokenizerAndParserErrorsInSourceOrder) {
    // The tokenizer notices the open parenthesis only at the end of input, but the range points
    // back at the parenthesis, byte 4.
    Parsed tokenizer_first("x = (1,\n");
    EXPECT_EQ(tokenizer_first.error(), "'(' was never closed at byte range 4..5");
    Parsed parser_first("x = = 1\ny = 'unterminated\n");
    EXPECT_EQ(parser_first.error(), "Expected an expression at byte range 4..5");
    // Here the first line is valid, so the parser does reach the string and the tokenizer's error
    // is the one reported.
    Parsed after_statement("x = 1\ny = 'unterminated\n");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The range after the message is left unchecked.
    EXPECT_EQ(after_statement.error().rfind("unterminated string literal", 0), 0u) << after_statement.error();
}

// ast.parse accepts these; they are rejected only when compiled.
TEST(ParseErrors, CompileTimeErrorsAreAccepted) {
    // These include a return outside a function, a repeated parameter, two starred targets and a
    // global declared after use. A check for any of them added to the parser would make this test
    // fail.
    for (const char* source :
         {"nonlocal x\n", "return 1\n", "break\n", "continue\n", "await x\n", "yield x\n", "f(a=1, a=2)\n",
          "def f(a, a): pass\n", "*a = 1\n", "a, *b, *c = d\n", "x = '\\d'\n", "def f[T=int, U](): pass\n",
          "match x:\n    case f'{y}': pass\n", "class C[*Ts=int]: pass\n", "print(*a, *b)\n",
          "def f():\n    x = 1\n    global x\n"}) {
        Parsed p(source);
        EXPECT_TRUE(p.result.ok()) << source << ": " << p.error();
    }
}

// Tests both sides of the rule: the accepted forms differ from the rejected ones only in the
// parentheses around the assignment or in the colon after it.
TEST(ParseErrors, AssignmentExpressionsAsSliceBounds) {
    // A parenthesized assignment expression may bound a slice; a bare one
    // may only stand alone in the subscript.
    for (const char* source : {"y[(a := 1):]\n", "y[(a := 1)::2]\n", "y[b, (a := 1):]\n", "y[((a := 1)):]\n",
                               "y[:(a := 1)]\n", "y[a := 1]\n"}) {
        Parsed p(source);
        EXPECT_TRUE(p.result.ok()) << source << ": " << p.error();
    }
    for (const char* source : {"y[a := 1:]\n", "y[b, a := 1:]\n"}) {
        Parsed p(source);
        EXPECT_FALSE(p.result.ok()) << source;
    }
}

// ---------------------------------------------------------------- depth

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    // The final size is known, so it is reserved once; some callers ask for a million copies.
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Puts n copies of the item side by side with the separator between them, so "a", "+" and 3 give
// "a+a+a". There are n items but only n - 1 separators, which matters when a limit below is read
// as a depth. Zero items give an empty string.
std::string joined(std::string_view item, std::string_view sep, std::size_t n) {
    std::string out;
    // Counts one separator more than is written, a small excess that keeps the formula valid for n
    // of 0.
    out.reserve((item.size() + sep.size()) * n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += sep;
        out += item;
    }
    return out;
}

// Counts nodes with the recursive walker; a tree too tall for it would
// overflow the stack here.
struct CountingVisitor : Visitor {
    // Number of expression nodes seen; statements and patterns are not counted.
    std::size_t count = 0;
    // Runs for each expression the walk reaches. Because it replaces the default handling, it has
    // to call walk_expr itself, otherwise the count would stop at the outermost expressions.
    void visit_expr(const Expr& e) override {
        ++count;
        walk_expr(*this, e);
    }
};

struct DeepCase {
    // Shown in failure messages in place of the source, which can be megabytes long.
    const char* name;
    // Owned as a string and not a pointer, because these sources are built at run time.
    std::string source;
    // Start of the expected message, or null in tables whose sources must parse.
    const char* error_prefix;
};

// The parser must give an error and not run out of stack, whether the depth comes from its own
// recursion or from a tree that grows in a loop.
TEST(ParseDepth, PathologicalNestingIsASyntaxError) {
    const std::size_t n = 100000;
    // Each source is far past its limit. "a+a+a" has no brackets but nests to the left, so a
    // million operands make a tree 999999 operators deep. The last case uses 150 brackets, a
    // number that parses alone in the next test, so its error must come from the operators.
    const DeepCase cases[] = {
        {"parentheses", repeat("(", n) + std::string("a") + repeat(")", n), "too many nested parentheses"},
        {"lists", repeat("[", n) + repeat("]", n), "too many nested parentheses"},
        {"unary", repeat("-", n) + "a", "too many nested expressions"},
        {"not", repeat("not ", n) + "a", "too many nested expressions"},
        {"lambda", repeat("lambda: ", n) + "a", "too many nested expressions"},
        {"conditional", repeat("a if b else ", n) + "a", "too many nested expressions"},
        {"power", joined("a", "**", n), "too many nested expressions"},
        {"blocks", [] {
             // Line i is indented by i blanks, which puts each "if" one level inside the one
             // before. The loop makes 1000 levels, from 0 to 999 blanks, and the final "pass" sits
             // at 1000.
             std::string s;
             for (int i = 0; i < 1000; ++i) s += std::string(static_cast<std::size_t>(i), ' ') + "if a:\n";
             return s + std::string(1000, ' ') + "pass\n";
         }(),
         "too many levels of indentation"},
        {"sum chain", joined("a", "+", 1000000), "too many nested expressions"},
        {"attribute chain", std::string("a") + repeat(".b", 1000000), "too many nested expressions"},
        {"call chain", std::string("a") + repeat("()", 1000000), "too many nested expressions"},
        {"brackets and operators", repeat("(-", 150) + repeat("-", 2000) + std::string("a") + repeat(")", 150),
         "too many nested expressions"},
    };
    for (const DeepCase& c : cases) {
        Parsed p(c.source);
        // Only the beginning is compared, so the byte range can move without breaking the test.
        EXPECT_EQ(p.error().rfind(c.error_prefix, 0), 0u) << c.name << ": " << p.error();
    }
}

// Counterpart of the test above: trees that are deep but under the limits must parse and must also
// be shallow enough for the recursive visitor.
TEST(ParseDepth, DeepButReasonableTreesParseAndWalk) {
    const DeepCase cases[] = {
        {"sum chain", joined("a", "+", 2900), nullptr},
        {"attribute chain", std::string("a") + repeat(".b", 2900), nullptr},
        {"unary", repeat("-", 900) + "a", nullptr},
        {"lambda", repeat("lambda: ", 900) + "a", nullptr},
        {"conditional", repeat("a if b else ", 900) + "a", nullptr},
        {"lists", repeat("[", 150) + repeat("]", 150), nullptr},
    };
    for (const DeepCase& c : cases) {
        Parsed p(c.source);
        // Stops at a failed parse, because its empty tree would only add a misleading node count.
        ASSERT_TRUE(p.result.ok()) << c.name << ": " << p.error();
        CountingVisitor v;
        v.visit_module(p.result.module);
        // The smallest case is 150 nested lists, which is exactly 150 expressions; the others have
        // more. Reaching the count shows that the walk got to the bottom.
        EXPECT_GE(v.count, 150u) << c.name;
    }
}

// CPython 3.13's own limits, found with ast.parse: each source parses at
// the limit and is rejected one step over it (tests/syntax/conformance/
// limits.py checks many more contexts against CPython itself).
TEST(ParseDepth, LimitsAreCPythons) {
    // One context with the largest repeat count that still parses in it.
    struct Limit {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and build
        // their source from n alone.
        std::string (*make)(std::size_t);
        // Counts repeats in the source, not levels of the tree, so values are comparable only
        // after allowing for what one repeat adds.
        std::size_t limit;
    };
    // The numbers fit together. 9995 operands joined by "+" are 9994 operators, the same as 9994
    // attribute accesses. A ".b()" adds an attribute and a call, so its limit is half, 4997.
    // Returning the sum from a function costs one level. After 3000 "elif" clauses 6993 accesses
    // remain, 9993 together. A change that adds or removes a counted level shifts these rows.
    const Limit limits[] = {
        {"sum chain", [](std::size_t n) { return joined("a", " + ", n); }, 9995},
        {"attribute chain", [](std::size_t n) { return std::string("a") + repeat(".b", n); }, 9994},
        {"method chain", [](std::size_t n) { return std::string("a") + repeat(".b()", n); }, 4997},
        {"sum chain returned", [](std::size_t n) { return std::string("def f():\n    return ") + joined("a", " + ", n); }, 9994},
        {"keyword argument", [](std::size_t n) { return std::string("f(k=") + joined("a", " + ", n) + ")"; }, 9993},
        {"comprehension", [](std::size_t n) { return std::string("[a for a in ") + joined("a", " + ", n) + "]"; }, 9993},
        {"else after elifs",
         [](std::size_t n) { return std::string("if a: pass\n") + repeat("elif a: pass\n", 3000) + "else:\n x = a" + repeat(".b", n); },
         6993},
        {"unary", [](std::size_t n) { return repeat("-", n) + "a"; }, 5969},
        {"not", [](std::size_t n) { return repeat("not ", n) + "a"; }, 5969},
        {"conditional", [](std::size_t n) { return repeat("a if b else ", n) + "c"; }, 5969},
        {"power", [](std::size_t n) { return joined("a", "**", n); }, 2985},
        {"lambda", [](std::size_t n) { return repeat("lambda: ", n) + "a"; }, 2984},
        {"unary assigned", [](std::size_t n) { return std::string("x = ") + repeat("-", n) + "a"; }, 5967},
        {"unary in a call", [](std::size_t n) { return std::string("f(") + repeat("-", n) + "a)"; }, 5964},
        {"unary in brackets", [](std::size_t n) { return repeat("(-", 50) + repeat("-", n) + "a" + repeat(")", 50); },
         4538},
        {"unary in nested blocks",
         [](std::size_t n) { return std::string("class C:\n def f(self):\n  return ") + repeat("-", n) + "a"; }, 5954},
        {"elif clauses", [](std::size_t n) { return std::string("if a:\n    pass\n") + repeat("elif a:\n    pass\n", n); }, 5962},
        {"nested f-strings",
         [](std::size_t n) {
             // Builds from the inside out, wrapping the text so far in one more f-string per
             // round. Two rounds turn x into f"{x}" and then into f'{f"{x}"}'.
             std::string text = "x";
             for (std::size_t i = 0; i < n; ++i) {
                 // The quote changes from one layer to the next, so a string never has the same
                 // quote as the one directly around it.
                 const char quote = i % 2 == 0 ? '"' : '\'';
                 std::string outer = "f";
                 outer += quote;
                 outer += '{';
                 outer += text;
                 outer += '}';
                 outer += quote;
                 text = std::move(outer);
             }
             return text;
         },
         149},
    };
    // Testing both the limit and one step beyond pins the exact number; either check alone would
    // let the limit drift in one direction.
    for (const Limit& l : limits) {
        // The final line break is added here, so the generators can leave it out.
        Parsed at(l.make(l.limit) + "\n");
        EXPECT_TRUE(at.result.ok()) << l.name << " at " << l.limit << ": " << at.error();
        Parsed over(l.make(l.limit + 1) + "\n");
        // Only the failure is checked, since different kinds of nesting may give different
        // messages.
        EXPECT_FALSE(over.result.ok()) << l.name << " at " << l.limit + 1;
    }
}

// A line break ends the format specifier of a single-quoted f-string; the
// field's `}` must follow, after nothing but blanks and comments.
TEST(ParseFString, LineBreakEndsAFormatSpecifier) {
    // The accepted rows break the line after an empty or plain specifier, also within a nested
    // field. The rejected ones have something other than blanks or a comment before the closing
    // brace, put the conversion after the colon, or break the line after a nested field such as
    // "{y}".
    const struct {
        // The "\n" in these rows is a real line break inside the Python string, not an escape that
        // Python sees.
        const char* source;
        bool parses;
    } cases[] = {
        {"f'{x:\n}'\n", true},         {"f'{x: >10\n}'\n", true},   {"f'{x!r:\n}'\n", true},
        {"f'{x:\n# c\n}'\n", true},   {"f'{x:{y:\n}}'\n", true},   {"f'{x:a\nb}'\n", false},
        {"f'{x:\n!r}'\n", false},      {"f'{x:{y}\n}'\n", false},   {"f'{x:{y}a\n}'\n", false},
    };
    for (const auto& c : cases) {
        Parsed p(c.source);
        // Compares the two flags, so a source that wrongly parses fails as clearly as one that is
        // wrongly rejected.
        EXPECT_EQ(p.result.ok(), c.parses) << c.source << ": " << p.error();
    }
    Parsed p("f'{x: \n}'\n");
    ASSERT_TRUE(p.result.ok());
    // The specifier is the one blank before the line break.
    const auto* joined_str = cast<JoinedStr>(cast<ExprStmt>(p.first())->value);
    // No literal text stands before the brace, so the field is the first value.
    const auto* field = cast<FormattedValue>(joined_str->values[0]);
    // Must stop the test when there is no specifier, because the next lines read through the
    // pointer.
    ASSERT_NE(field->format_spec, nullptr);
    // The bytes are f 0, quote 1, brace 2, x 3, colon 4, blank 5 and line break 6. The range
    // therefore starts at the colon, and its end of 6 leaves out the break.
    EXPECT_EQ(field->format_spec->range.start, 4u);
    EXPECT_EQ(field->format_spec->range.end, 6u);
}

// Flat structures are not nesting, however long.
TEST(ParseDepth, LongFlatStructuresAreNotLimited) {
    // Each source repeats an element that goes into a list in one node or in the module: operands
    // of one "and", targets of one assignment, alternatives of one pattern. The counts are far
    // above the depth limits, so charging a level per element, or recursing for each, would show
    // up here.
    const DeepCase cases[] = {
        {"and", joined("a", " and ", 200000), nullptr},
        {"comparison", joined("a", " < ", 200000), nullptr},
        {"tuple", joined("a", ",", 200000), nullptr},
        {"strings", joined("'a'", " ", 200000), nullptr},
        {"assignment targets", repeat("a = ", 100000) + "1", nullptr},
        {"dict", std::string("{") + joined("1: 2", ", ", 100000) + "}", nullptr},
        {"or-pattern", std::string("match x:\n    case ") + joined("1", " | ", 100000) + ": pass\n", nullptr},
        {"statements", repeat("x = 1\n", 100000), nullptr},
    };
    for (const DeepCase& c : cases) {
        Parsed p(c.source);
        EXPECT_TRUE(p.result.ok()) << c.name << ": " << p.error();
    }
}

// Trees many times the size of their source outgrow the arena's first
// block: every node must come out whole wherever a block ends, whatever
// kind of node is being made there.
TEST(ParseArena, TreesOutgrowingTheFirstBlockStayIntact) {
    // The four statements differ in the kinds and number of nodes they make, so that block
    // boundaries fall at different places in each run.
    const char* lines[] = {"f(a, b.c, 1, 's')\n", "x = a.b\n", "g(1, 2.5, 'u')\n", "h(t, u, v)\n"};
    for (const char* line : lines) {
        Parsed one(line);
        ASSERT_TRUE(one.result.ok()) << one.error();
        // The reference comes from parsing the line alone, a tree small enough that a fault at a
        // block boundary should not affect it.
        std::string expected = shape(one.first(), one.text);
        Parsed p(repeat(line, 30000));
        ASSERT_TRUE(p.result.ok()) << p.error();
        ASSERT_EQ(p.result.module.body.size(), 30000u);
        // Guards the test's own premise. For "x = a.b" the text is 8 * 30000 = 240000 bytes, so
        // more than 1200000 must have been reserved. If the first block grew past that, the checks
        // below would no longer cross a boundary.
        EXPECT_GT(p.result.arena->bytes_reserved(), p.text.size() * 5) << line << ": the tree never left its first block";
        // Asserts instead of expecting, so one broken tree does not print thousands of failures.
        for (const Stmt* s : p.result.module.body) ASSERT_EQ(shape(s, p.text), expected) << line;
        EXPECT_EQ(check_invariants(p), "") << line;
    }
}

// ---------------------------------------------------------------- invariants

constexpr const char* kFixture = R"py(
"""A module that uses most of the grammar."""
from __future__ import annotations

import os.path as osp, sys
from . import (sibling as sib, other,)


@decorator(arg=1)
@other.decorator
class Thing[T: (int, str) = int, *Ts, **P](Base, metaclass=Meta):
    """Doc."""

    attr: int = 0
    (paren): str

    def method(self, a, /, b: int = 1, *args: *Ts, c, d=2, **kw) -> list[T]:
        global g
        x = y = [i ** 2 for i in range(10) if i % 2 if i > 3]
        x[1:2, ::3], *rest = {**kw, 'k': (a, b)}, -b
        x += (yield from gen()) or not (a and b or c)
        lam = lambda p=1, *q, r, **s: (p, q, r, s)
        if (n := len(x)) > 10 and a is not None:
            pass
        elif b not in c:
            raise ValueError(f"{n!r:>{width}} {x=} {'nested'}") from None
        else:
            del x[0], rest
        return [*x, *rest]

    async def run(self):
        async with self.lock as held, (await other()):
            async for item in self.queue:
                await item
        return {k: v async for k, v in self.items()}


try:
    value = 1 if os else 2
except* (ValueError, TypeError) as group:
    print(group, sep="", end="\n")
finally:
    pass

try:
    pass
except KeyError, IndexError:
    pass

match command.split():
    case [("go" | "move") as verb, direction] if direction:
        pass
    case {"x": 0 | 1, **others}:
        pass
    case Point(x=0, y=-1.5 + 2j) | [*_]:
        pass
    case _:
        pass

type Alias[K] = dict[K, list[K]]
with (open(a) as f, open(b) as g,):
    total = sum(x for x in f) @ matrix
    'implicit' "concatenation" f"with {total:.{prec}f} fields" 'and more'
while True:
    break
else:
    continue
assert isinstance(x, int), "message"
for i, (j, k) in enumerate(pairs):
    print(i, j, k); print(-i)
)py";

// Has no expected tree, only the general invariants, so new syntax can be added to the fixture
// without writing out its shape.
TEST(ParseInvariants, FixtureHoldsEveryInvariant) {
    Parsed p(kFixture);
    ASSERT_TRUE(p.result.ok()) << p.error();
    EXPECT_EQ(check_invariants(p), "");
}

// Runs the invariants over every .py file below $KEL_PARSE_CORPUS (for
// example the Python standard library) when it is set.
TEST(ParseInvariants, CorpusHoldsEveryInvariant) {
    const char* root = std::getenv("KEL_PARSE_CORPUS");
    // Ends the test as skipped and not as passed, and keeps the null pointer away from the
    // directory iterator.
    if (root == nullptr) GTEST_SKIP() << "KEL_PARSE_CORPUS is not set";
    std::size_t files = 0;
    // Descends into subdirectories, and throws if the root cannot be opened, which makes the test
    // fail.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".py") continue;
        // Binary mode keeps line endings as they are in the file, so the parser sees the same
        // bytes on every platform.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        Parsed p(buffer.str());
        // Files that do not parse are passed over: this test judges the trees that are built, not
        // which files are accepted.
        if (!p.result.ok()) continue;
        ++files;
        EXPECT_EQ(check_invariants(p), "") << entry.path();
    }
    // Without this, a directory with no parsable Python file would pass without having checked
    // anything.
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace kel::py::testing

namespace kel::py::testing {
namespace {

// Compares kind and offsets, which is enough when both lists come from the same text. Giving both
// end iterators makes lists of different length unequal instead of reading past the shorter one.
bool same_tokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Token& x, const Token& y) {
        return x.kind == y.kind && x.start == y.start && x.end == y.end;
    });
}

// A parse with kept buffers writes its tokens into the storage the last
// parse's tokens handed back: the same tokens as a fresh parse, nothing of
// the text before; storage over the limit is not kept.
TEST(ParseBuffers, TokenStorageIsKeptForTheNextParse) {
    // Lives through the whole test, since each step depends on the storage left by the one before.
    ParseBuffers buffers;
    const std::string long_text = "value = call(a, b, c)  # note\n" + std::string("x = [1, 2, 3]\n");
    const std::string short_text = "y = 2\n";
    ParseResult first = parse_module(long_text, buffers);
    ASSERT_TRUE(first.ok());
    // The overload without buffers supplies the reference. Its result is a temporary, which lasts
    // until the comparison is done.
    EXPECT_TRUE(same_tokens(first.tokens, parse_module(long_text).tokens));
    // Taken before the tokens are handed back, so that the growth checked below comes from them
    // alone.
    const std::size_t before = buffers.retained_bytes();
    // Takes over the vector's storage and leaves the vector empty, so the tokens must be compared
    // before this call.
    buffers.keep_tokens(first.tokens);
    EXPECT_TRUE(first.tokens.empty());
    EXPECT_GT(buffers.retained_bytes(), before);

    // The second text is much shorter than the first, so tokens left over from the longer parse
    // would show up as extra entries.
    ParseResult second = parse_module(short_text, buffers);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(same_tokens(second.tokens, parse_module(short_text).tokens));
    // Hands the storage back again, so the buffers already hold some when the oversized vector
    // arrives.
    buffers.keep_tokens(second.tokens);

    std::vector<Token> huge;
    // The division rounds down, so one more element goes past the limit: with a limit of 100 bytes
    // and tokens of 12, 100 / 12 + 1 is 9 tokens, or 108 bytes. The vector stays empty, which
    // shows that capacity is judged and not size.
    huge.reserve(ParseBuffers::kKeptTokenBytes / sizeof(Token) + 1);
    const std::size_t kept = buffers.retained_bytes();
    buffers.keep_tokens(huge);
    // The oversized storage is released and not left with the caller: no capacity remains in the
    // vector, and the next check shows that the buffers did not grow either.
    EXPECT_EQ(huge.capacity(), 0u);
    EXPECT_LE(buffers.retained_bytes(), kept);
}

} // namespace
} // namespace kel::py::testing
