/*
 * Checks which returned values FunctionReturnCollector gives to which function, and in what order.
 * The helper parses a source, builds a walk index, collects over it and turns each value back into
 * source text through its range, so that expectations can be written as Python snippets. Each
 * inner list stands for one function, and functions are listed in the order in which they end,
 * nested ones before the one around them.
 */
#include "python/rules/util/returns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/syntax/parser.h"
#include "python/syntax/visitor.h"

namespace kel::rules {
namespace {

// Each function's returned values as source text, in output order.
std::vector<std::vector<std::string>> collect(std::string_view source) {
    const py::ParseResult parsed = py::parse_module(source);
    // The ASSERT macros need a function returning void, so the failure is recorded and an empty
    // result returned by hand.
    if (!parsed.ok()) {
        ADD_FAILURE() << "source does not parse: " << parsed.errors.front().message;
        return {};
    }
    const py::WalkIndex walk(parsed.module);
    const FunctionReturnCollector collector(walk);
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < collector.function_count(); ++i) {
        // Added before the entries are read, so a function without returned values still leaves an
        // empty list and the later functions keep their places.
        std::vector<std::string>& values = out.emplace_back();
        for (const ReturnEntry& entry : collector.function_returns(i)) {
            // `start` is the offset of the `return` keyword, while the value's own range begins
            // after it.
            EXPECT_EQ(source.substr(entry.start, 6), "return");
            // The range is half-open, so end minus start is the length. It covers the literal as
            // written: the value of `return 'in'` comes back with its quotes.
            const py::Range r = entry.value->range;
            values.emplace_back(source.substr(r.start, r.end - r.start));
        }
    }
    return out;
}

struct CollectorCase {
    std::string_view name;
    std::string_view source;
    std::vector<std::vector<std::string>> expected;
};

// A bare `return` has no value and adds nothing, and a generator that only yields gets an empty
// list. Where `b` is nested between two returns of `a`, the expected {"2"}, {"1", "3"} shows that
// the values of `a` must be held back until `a` ends, without mixing in the one found in between.
TEST(FunctionReturnCollector, GroupsReturnsByTheirOwnFunction) {
    const std::vector<CollectorCase> cases = {
        {"no return and only bare returns still give a list",
         "def a():\n    pass\n"
         "def b(x):\n    if x:\n        return\n    return\n",
         {{}, {}}},
        {"returns of every compound statement, in source order",
         "async def f(xs):\n"
         "    if xs:\n        return 1\n    elif xs is None:\n        return 2\n    else:\n        return 3\n"
         "    for x in xs:\n        pass\n    else:\n        return 4\n"
         "    try:\n        return 5\n    except E:\n        return 6\n    finally:\n        return 7\n"
         "    with ctx():\n        return 8\n"
         "    match xs:\n        case 1:\n            return 9\n",
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}}},
        {"nested functions finish first; siblings in order",
         "def outer():\n"
         "    def inner():\n        return 'in'\n"
         "    return 'out'\n"
         "def other():\n    return 'other'\n",
         {{"'in'"}, {"'out'"}, {"'other'"}}},
        {"two levels of nesting",
         "def a():\n"
         "    x = 1\n"
         "    def b():\n"
         "        def c():\n            return 'c'\n"
         "        return 'b'\n"
         "    return 'a'\n",
         {{"'c'"}, {"'b'"}, {"'a'"}}},
        {"enclosing returns around a nested function stay together",
         "def a():\n"
         "    if x:\n        return 1\n"
         "    def b():\n        return 2\n"
         "    return 3\n",
         {{"2"}, {"1", "3"}}},
        {"methods own their returns; a class adds no list",
         "class C:\n"
         "    def m(self):\n        return self.x\n"
         "    class D:\n        def n(self):\n            return 0\n"
         "def f():\n"
         "    class Local:\n        def g(self):\n            return 'g'\n"
         "    return Local\n",
         {{"self.x"}, {"0"}, {"'g'"}, {"Local"}}},
        {"returns outside functions, yields and lambdas are not collected",
         "return 1\n"
         "class C:\n    return 2\n"
         "def gen():\n    yield 3\n    yield from g()\n    f = lambda: 4\n",
         {{}}},
    };
    for (const CollectorCase& c : cases) {
        // Also names the case for failures raised inside collect, which is given only the source.
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(collect(c.source), c.expected);
    }
}

} // namespace
} // namespace kel::rules
