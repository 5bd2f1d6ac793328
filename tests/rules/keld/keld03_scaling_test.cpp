// The dependency-ordering check over modules of many definitions.
#include <gtest/gtest.h>

#include <string>

#include "python/rules/keld03_ordering_dependencies.h"
#include "python/syntax/parser.h"

namespace kel::rules {
namespace {

// A public class, then `count` functions each calling the one above it,
// then `count / 8` private functions using the class: every function has a
// later referrer to find, and the class exemption scans all of its users.
std::string generate_module(int count) {
    std::string text = "class Shared:\n    pass\n";
    text += "def f0():\n    return 0\n";
    for (int i = 1; i < count; ++i) {
        const std::string prev = std::to_string(i - 1);
        text += "def f" + std::to_string(i) + "(x=1):\n    y = f" + prev + "(x) + x\n    return y\n";
    }
    for (int i = 0; i < count / 8; ++i) text += "def _tail" + std::to_string(i) + "():\n    return Shared()\n";
    return text;
}

Violations check(const std::string& text) {
    const py::ParseResult parsed = py::parse_module(text);
    EXPECT_TRUE(parsed.ok());
    return check_dependency_ordering("big.py", parsed.module, text);
}

// Every function but the last is defined above its caller; the findings
// come in definition order at every size. (How the time grows with the size
// is measured by the benchmark's scaling run, not here: a timed test fails
// on a busy machine.)
TEST(DependencyOrderingScale, EveryFunctionOfALongChainIsReported) {
    for (const int count : {5000, 40000}) {
        const Violations found = check(generate_module(count));
        const auto last = static_cast<std::size_t>(count - 1);
        ASSERT_EQ(found.size(), last) << count; // f0 .. f(count-2); Shared is exempt
        EXPECT_EQ(found.front().detail, "f0, referenced by f1");
        EXPECT_EQ(found.front().line, 3U);
        std::string last_detail = "f";
        last_detail += std::to_string(count - 2);
        last_detail += ", referenced by f";
        last_detail += std::to_string(count - 1);
        EXPECT_EQ(found.back().detail, last_detail);
        EXPECT_EQ(found.back().line, 3U * (last - 1) + 2U);
    }
}

} // namespace
} // namespace kel::rules
