/*
 * Pins where KELF01 asks for a blank line: after an indented block and before a continuation
 * clause such as `else` or `except`. Nearly every test is a table of small Python sources with the
 * findings expected for each, run through run_cases. The last test instead takes KELF01 and KELF02
 * from the registry over one shared RuleContext and compares them with the separate checks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/context.h"
#include "python/rules/registry.h"

#include "python/rules/kelf01_newlines_blocks.h"
#include "python/rules/kelf02_newlines_returns.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Found;

// The rule reports under one code with two messages, so each expected finding has to name the one
// it means.
constexpr std::string_view kAfter = "Missing blank line after indented block";
constexpr std::string_view kClause = "Missing blank line before continuation clause";

// Binds the table to this rule. Since no single message fits, kSeveralMessages is passed and the
// rows carry their own; an empty list of findings means the source must pass.
void run_cases(const std::vector<testing::Case>& cases) {
    testing::expect_cases(check_blank_after_block, "KELF01", testing::kSeveralMessages, cases);
}

TEST(Kelf01, StatementAfterBlock) {
    run_cases({
        {"loop then call",
         "def load(rows):\n    for row in rows:\n        parse(row)\n    records.extend(parsed)\n",
         {{4, 1, {}, kAfter}}},
        {"blank line between", "for row in rows:\n    parse(row)\n\nrecords.extend(parsed)\n", {}},
        {"white space only counts as blank", "for row in rows:\n    parse(row)\n  \t\nrecords.extend(parsed)\n", {}},
        {"two loops in a row", "for a in b:\n    f(a)\nfor c in d:\n    f(c)\n", {{3, 1, {}, kAfter}}},
        {"one-line return guard", "def f(raw):\n    if not raw.strip(): return\n    go(raw)\n", {}},
        {"guard over two lines", "def f(raw):\n    if not raw.strip():\n        return\n    go(raw)\n",
         {{4, 1, {}, kAfter}}},
        {"continue is not a guard", "for item in items:\n    if item.skip: continue\n    use(item)\n",
         {{3, 1, {}, kAfter}}},
        {"one-line block that is no guard", "if x: y = 1\nz = 2\n", {{2, 1, {}, kAfter}}},
        {"return after a block", "def f():\n    with lock:\n        x = 1\n    return x\n", {{4, 1, {}, kAfter}}},
        {"async forms", "async def f():\n    async for a in b:\n        g(a)\n    async with c:\n        g(c)\n    h()\n",
         {{4, 1, {}, kAfter}, {6, 1, {}, kAfter}}},
        {"while, try and match are blocks",
         "while a:\n    b()\nx = 1\ntry:\n    c()\nexcept E:\n    d()\ny = 2\nmatch v:\n    case 1:\n        e()\nz = 3\n",
         {{3, 1, {}, kAfter}, {6, 1, {}, kClause}, {8, 1, {}, kAfter}, {12, 1, {}, kAfter}}},
        {"nothing after a definition", "def f():\n    pass\nx = 1\nclass C:\n    pass\ny = 2\n", {}},
        {"nested block ending its list is judged one level out",
         "def f():\n    for a in b:\n        if a:\n            g()\n    h()\n", {{5, 1, {}, kAfter}}},
        {"with ending a function before the next def",
         "def f():\n    with a:\n        b()\ndef g():\n    pass\n", {}},
        {"decorated definition starts at its decorator",
         "for a in b:\n    f(a)\n@decorate\ndef g():\n    pass\n", {{3, 1, {}, kAfter}}},
        {"carriage-return line feeds", "for a in b:\r\n    f(a)\r\n\r\nx = 1\r\nfor c in d:\r\n    f(c)\r\ny = 2\r\n",
         {{7, 1, {}, kAfter}}},
    });
}

TEST(Kelf01, CommentRunAboveStatement) {
    run_cases({
        {"comment run", "for a in b:\n    f(a)\n# NOTE: First.\n# NOTE: Second.\nx = 1\n", {{3, 1, {}, kAfter}}},
        {"blank line above the comments", "for a in b:\n    f(a)\n\n# NOTE: First.\nx = 1\n", {}},
        {"indented comment run above a clause",
         "if a:\n    f()\n    # NOTE: About the else.\nelse:\n    g()\n", {{3, 1, {}, kClause}}},
        // A line of a string literal that begins with `#` is not a comment:
        // the blank line belongs below the string, never inside it.
        {"string line is not a comment",
         "for a in b:\n    s = '''\n#not a comment'''\nx = 1\n", {{4, 1, {}, kAfter}}},
        {"string line above a clause",
         "if a:\n    s = '''\n#text'''\n# NOTE: Real comment.\nelse:\n    g()\n", {{4, 1, {}, kClause}}},
    });
}

TEST(Kelf01, ContinuationClauses) {
    run_cases({
        {"else", "if a:\n    f()\nelse:\n    g()\n", {{3, 1, {}, kClause}}},
        {"elif and else", "if a:\n    f()\nelif b:\n    g()\n\nelse:\n    h()\n", {{3, 1, {}, kClause}}},
        {"except and finally", "try:\n    f()\nexcept E:\n    g()\nfinally:\n    h()\n",
         {{3, 1, {}, kClause}, {5, 1, {}, kClause}}},
        {"only finally lacks the blank line", "try:\n    f()\n\nexcept E:\n    g()\nfinally:\n    h()\n",
         {{6, 1, {}, kClause}}},
        {"try else with a comment above its suite",
         "try:\n    f()\n\nexcept E:\n    g()\nelse:\n    # NOTE: Why.\n    h()\n", {{6, 1, {}, kClause}}},
        // The keywords are where the parser found them: a string line, a
        // name beginning with the letters and an `if`'s `else` are not
        // taken for a `try`'s `else`.
        {"string line beginning with else", "try:\n    f()\nexcept E:\n    s = \'\'\'\nelse\'\'\'\nelse: g()\n",
         {{3, 1, {}, kClause}, {6, 1, {}, kClause}}},
        {"name beginning with else", "try:\n    f()\nexcept E:\n    elsewhere = 1\nelse: y = 1\nfinally: z = 1\n",
         {{3, 1, {}, kClause}, {5, 1, {}, kClause}, {6, 1, {}, kClause}}},
        {"if else above a try else",
         "if a:\n    f()\n\nelse:\n    g()\n\ntry:\n    h()\n\nexcept E:\n    i()\nelse: y = 1\n",
         {{12, 1, {}, kClause}}},
        {"finally after a spaced else", "try:\n    f()\n\nexcept E:\n    g()\n\nelse: h()\nfinally:\n    i()\n",
         {{8, 1, {}, kClause}}},
        {"except star", "try:\n    f()\nexcept* E:\n    g()\n", {{3, 1, {}, kClause}}},
        {"one-line clauses", "if a: f()\nelse: g()\n", {{2, 1, {}, kClause}}},
        {"loop else and match cases are never asked",
         "for a in b:\n    f()\nelse:\n    g()\n\nwhile c:\n    f()\nelse:\n    g()\n\nmatch v:\n    case 1:\n        f()\n    case 2:\n        g()\n",
         {}},
        {"all clauses spaced",
         "try:\n    f()\n\nexcept E:\n    g()\n\nelse:\n    h()\n\nfinally:\n    i()\n", {}},
    });
}

TEST(Kelf01, FindingOrder) {
    // The statement's clauses come before what is found inside its body.
    run_cases({
        {"clause before nested finding",
         "if a:\n    for x in y:\n        b()\n    c()\nelse:\n    d()\nz = 1\n",
         {{5, 1, {}, kClause}, {4, 1, {}, kAfter}, {7, 1, {}, kAfter}}},
    });
}

// One walk checks both blank-line rules and keeps their findings apart,
// each list as its own check gives it.
TEST(Kelf01, CheckedTogetherWithBlankBeforeReturn) {
    const std::string source =
        "def f(x):\n"
        "    if x:\n"
        "        y = 1\n"
        "    z = 2\n"
        "    return z\n"
        "def g(items):\n"
        "    for i in items:\n"
        "        try:\n"
        "            a()\n"
        "        except E:\n"
        "            b()\n"
        "            return 1\n"
        "        c()\n"
        "        return 2\n"
        "    return 3\n";
    const py::ParseResult parse = py::parse_module(source);
    // Fatal, because the counts at the end hold only for a source that parsed.
    ASSERT_TRUE(parse.ok());
    // One check: the second rule reads the walk the first one made.
    RuleContext context("pkg/mod.py", source, parse);
    // Both descriptors get the same context, with KELF01 first, so KELF02 runs when that walk
    // already exists. The lookup result is used directly, so both codes must be registered.
    const auto after_block = testing::found(find_descriptor("KELF01")->check(context), "KELF01", testing::kSeveralMessages);
    const auto before_return =
        testing::found(find_descriptor("KELF02")->check(context), "KELF02", testing::kSeveralMessages);
    // The right-hand side starts again from the source with the rule's own check, so a finding put
    // in the wrong list or lost in the shared walk shows up here.
    EXPECT_EQ(after_block, testing::findings(check_blank_after_block, "KELF01", testing::kSeveralMessages, source));
    EXPECT_EQ(before_return, testing::findings(check_blank_before_return, "KELF02", testing::kSeveralMessages, source));
    // The fixed counts guard against both sides agreeing on too few findings, or none.
    EXPECT_EQ(after_block.size(), 4u); // three blocks and the `except` clause
    EXPECT_EQ(before_return.size(), 3u);
}

} // namespace
} // namespace kel::rules
