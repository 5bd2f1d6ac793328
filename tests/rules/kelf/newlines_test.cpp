/*
 * Checks the helpers that describe how Python statements are laid out: the suites a statement
 * owns, whether it is a one-line guard, the lines of its later keywords, and whether an offset
 * lies in a string. Each test parses small sources through Parsed, which keeps text, tree and line
 * index together, and hands the first statement or the whole module to the helper. Expected values
 * are suite sizes, flags or 1-based line numbers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/util/newlines.h"
#include "python/syntax/parser.h"

namespace kel::rules {
namespace {

// Owns a parse and its line indexes for one source.
struct Parsed {
    // Members are initialised in the order they are declared, so `source` must stay first: the
    // parse and the line index are built from it, and `text` has already been moved from. The
    // check is an EXPECT because ASSERT returns from the function, which a constructor does not
    // allow.
    explicit Parsed(std::string text) : source(std::move(text)), parse(py::parse_module(source)), lines(source) {
        EXPECT_TRUE(parse.ok()) << source;
    }
    // Needs a module with at least one statement; front() on an empty body is undefined.
    const py::Stmt& first() const { return *parse.module.body.front(); }

    std::string source;
    py::ParseResult parse;
    SourceLines lines;
};

TEST(BlockLayout, ChildSuites) {
    // Each number is the length of one suite, in source order. An absent `else` or `finally` of a
    // `try`, or `else` of a `for`, still takes a place with size 0: the first case reads body 1,
    // handlers 1 and 2, then 0 and 0. An `elif` chain is flattened, and a `match` gives one suite
    // per case.
    const std::pair<std::string, std::vector<std::size_t>> cases[] = {
        {"try:\n    a()\nexcept A:\n    b()\nexcept B:\n    c()\n    d()\n", {1, 1, 2, 0, 0}},
        {"try:\n    a()\nexcept A:\n    b()\nelse:\n    c()\nfinally:\n    d()\n", {1, 1, 1, 1}},
        {"for x in y:\n    a()\n", {1, 0}},
        {"while x:\n    a()\nelse:\n    b()\n", {1, 1}},
        {"if a:\n    b()\nelif c:\n    d()\nelse:\n    e()\n    f()\n", {1, 1, 2}},
        {"with a:\n    b()\n", {1}},
        {"match x:\n    case 1:\n        a()\n    case _:\n        b()\n", {1, 1}},
        {"def f():\n    a()\n    b()\n", {2}},
        {"@d\nclass C:\n    x = 1\n", {1}},
        {"x = 1\n", {}},
    };
    for (const auto& [source, sizes] : cases) {
        const Parsed parsed(source);
        std::vector<std::size_t> got;
        for (const auto& suite : child_suites(parsed.first())) got.push_back(suite.size());
        EXPECT_EQ(got, sizes) << source;
    }
}

TEST(BlockLayout, SingleLineGuard) {
    // A guard here is an `if`, `while`, `for` or `with` whose suite is a lone `return` on the
    // header's line. Another statement beside it, an `else`, or a different kind of statement
    // makes the answer false.
    const std::pair<std::string, bool> cases[] = {
        {"if x: return\n", true},
        {"if x is None: return None\n", true},
        {"if x:\n    return\n", false},
        {"while True: return 1\n", true},
        {"for item in items: return item\n", true},
        {"with lock: return value\n", true},
        {"if x: pass\nelse: return\n", false},
        {"if x: raise Error()\n", false},
        {"if done: continue\n", false},
        {"if x: log(); return\n", false},
        {"def f(): return 1\n", false},
        {"return 1\n", false},
        {"try: return 1\nfinally: pass\n", false},
    };
    for (const auto& [source, expected] : cases) {
        // Statements that need an enclosing function or loop are wrapped.
        std::string wrapped = "def g():\n  for _ in ():\n";
        // Indents each line by four spaces to place it inside the loop. For `if x: pass` the line
        // feed is at 10, so `end` is 11 and the next round starts at `else`. Every source must end
        // in a line feed: without one, find gives npos, adding 1 wraps to 0, and the loop never
        // ends.
        for (std::size_t at = 0; at < source.size();) {
            const std::size_t end = source.find('\n', at) + 1;
            wrapped += "    " + source.substr(at, end - at);
            at = end;
        }
        const Parsed parsed(wrapped);
        // Unwraps the two added levels, function then loop, to reach the statement under test.
        const auto& def = py::cast<py::FunctionDef>(parsed.first());
        const auto& loop = py::cast<py::For>(*def.body.front());
        EXPECT_EQ(is_single_line_guard(*loop.body.front(), parsed.lines), expected) << source;
    }
}

TEST(BlockLayout, ContinuationLines) {
    // Numbers are the lines of the keywords that continue an `if` or a `try`, not of their suites.
    // The `else` of a `for` gives none, and neither do the cases of a `match`.
    const std::pair<std::string, std::vector<std::size_t>> cases[] = {
        // elif on line 5, else on line 8.
        {"if a:\n    b()\n\n\nelif c:\n    d()\n\nelse:\n    e()\n", {5, 8}},
        // except on 3, else: on 5 (suite on 6), finally: on 8.
        {"try:\n    a()\nexcept E:\n    b()\nelse:\n    c()\n\nfinally:\n    d()\n", {3, 5, 8}},
        // A comment between the keyword and the suite is climbed over.
        {"try:\n    a()\nexcept E:\n    b()\nelse:\n    # why\n    c()\nfinally:\n\n    d()\n", {3, 5, 8}},
        // The keywords' own lines, also with the suite on the same line
        // and a line above that begins with the letters.
        {"try:\n    a()\nexcept E:\n    elsewhere = 1\nelse: c()\n", {3, 5}},
        {"try:\n    a()\nexcept E:\n    b()\nelse: c()\nfinally: d()\n", {3, 5, 6}},
        {"try:\n    a()\nfinally:\n    # else\n    d()\n", {3}},
        {"for x in y:\n    a()\nelse:\n    b()\n", {}},
        {"match x:\n    case 1:\n        a()\n", {}},
        {"x = 1\n", {}},
    };
    for (const auto& [source, expected] : cases) {
        const Parsed parsed(source);
        EXPECT_EQ(continuation_lines(parsed.first(), parsed.lines), expected) << source;
    }
}

// The offset of the first occurrence of `needle` in `source`.
py::Offset offset_of(const std::string& source, std::string_view needle) {
    const auto at = source.find(needle);
    // EXPECT does not stop the function, so the needle must occur or the cast below goes on with
    // npos.
    EXPECT_NE(at, std::string::npos) << needle;
    return static_cast<py::Offset>(at);
}

TEST(BlockLayout, StartsInsideString) {
    // Every string here has a line starting with `#`, which looks like a comment unless the tree
    // is consulted. They sit in an assigned value, an f-string, a parameter default and an `elif`
    // condition, so the search has to reach expressions outside statement bodies. The real
    // comments lie in matching places, such as between two suites or inside call brackets.
    const std::string source =
        "x = '''\n"
        "#in plain'''\n"
        "y = f'''{x}\n"
        "#in fstring'''\n"
        "def f(a='''\n"
        "#in default'''):\n"
        "    # between\n"
        "    call(1,\n"
        "         # in brackets\n"
        "         2)\n"
        "    if a:\n"
        "        pass\n"
        "    # before elif\n"
        "    elif a == '''\n"
        "#in clause''':\n"
        "        pass\n"
        "# top\n";
    const Parsed parsed(source);
    const std::pair<std::string_view, bool> cases[] = {
        {"#in plain", true},     {"#in fstring", true}, {"#in default", true}, {"# between", false},
        {"# in brackets", false}, {"# before elif", false}, {"#in clause", true}, {"# top", false},
    };
    for (const auto& [needle, inside] : cases) {
        EXPECT_EQ(starts_inside_string(parsed.parse.module, source, offset_of(source, needle)), inside) << needle;
    }
}

} // namespace
} // namespace kel::rules
