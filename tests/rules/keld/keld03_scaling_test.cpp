// The dependency-ordering check over modules of many definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "python/rules/keld03_ordering_dependencies.h"
#include "python/rules/util/ordering.h"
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

// Names that share their length and their first and last bytes, like the
// tests of one generated suite.
std::string look_alike(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "test_case_%05d_x", i);
    return name;
}

// The lookups of the check go through an open-addressing table of twice as
// many slots as names, indexed by the low bits of name_hash: the work of
// adding a scope's names is the number of slots probed. For names that
// differ only inside, it stays a few probes per name at n and at 4n (a hash
// of the ends of the name alone probes thousands per name).
TEST(DependencyOrderingScale, LookAlikeNamesSpreadOverTheNameTable) {
    auto probes_per_name = [](auto make_name, int count) {
        std::size_t capacity = 16;
        while (capacity < 2 * static_cast<std::size_t>(count)) capacity *= 2;
        std::vector<bool> used(capacity);
        std::size_t probes = 0;
        for (int i = 0; i < count; ++i) {
            std::size_t at = name_hash(make_name(i)) & (capacity - 1);
            for (++probes; used[at]; ++probes) at = (at + 1) & (capacity - 1);
            used[at] = true;
        }
        return static_cast<double>(probes) / count;
    };
    auto plain = [](int i) { return std::string("f").append(std::to_string(i)); };
    for (const int count : {10000, 40000}) {
        EXPECT_LT(probes_per_name(look_alike, count), 3.0) << count;
        EXPECT_LT(probes_per_name(plain, 10 * count), 3.0) << count;
    }
}

// The chain of the first test, with look-alike names, at n and 4n.
TEST(DependencyOrderingScale, LookAlikeNamesOfALongChainAreAllReported) {
    for (const int count : {10000, 40000}) {
        std::string text = "def " + look_alike(0) + "():\n    return 0\n";
        for (int i = 1; i < count; ++i) text += "def " + look_alike(i) + "():\n    return " + look_alike(i - 1) + "()\n";
        const Violations found = check(text);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(count - 1)) << count;
        EXPECT_EQ(found.back().detail, look_alike(count - 2) + ", referenced by " + look_alike(count - 1));
    }
}

} // namespace
} // namespace kel::rules
