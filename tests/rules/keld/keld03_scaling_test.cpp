// The dependency-ordering check must grow with the size of the module, not
// with the square of its number of definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

struct Timed {
    Violations found;
    double seconds;
};

// The best of a few runs, to keep scheduling noise out of the figure.
Timed time_check(const std::string& text) {
    const py::ParseResult parsed = py::parse_module(text);
    EXPECT_TRUE(parsed.ok());
    Timed best{{}, 1e9};
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        Violations found = check_dependency_ordering("big.py", parsed.module, text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best.seconds) best = Timed{std::move(found), took.count()};
    }
    return best;
}

TEST(DependencyOrderingScale, FiveThousandFunctionsInLinearTime) {
    const Timed small = time_check(generate_module(5000));
    ASSERT_EQ(small.found.size(), 4999U); // f0 .. f4998; Shared is exempt
    EXPECT_EQ(small.found.front().detail, "f0, referenced by f1");
    EXPECT_EQ(small.found.front().line, 3U);
    EXPECT_EQ(small.found.back().detail, "f4998, referenced by f4999");
    EXPECT_EQ(small.found.back().line, 3U * 4998U + 2U);

    // Eight times the definitions: a linear check takes about eight times
    // as long, a quadratic one sixty-four times.
    const Timed large = time_check(generate_module(40000));
    ASSERT_EQ(large.found.size(), 39999U);
    const double ratio = large.seconds / std::max(small.seconds, 1e-6);
    RecordProperty("seconds_5000", std::to_string(small.seconds));
    RecordProperty("seconds_40000", std::to_string(large.seconds));
    EXPECT_LT(ratio, 24.0) << "5,000 functions: " << small.seconds << " s; 40,000 functions: " << large.seconds
                           << " s";
}

} // namespace
} // namespace kel::rules
