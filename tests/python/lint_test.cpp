// lint_text and fix_text with the Python front end: the findings and the
// fixed text the command line would give for one text.
#include "core/lint.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "python/front_end.h"
#include "python/linter.h"

namespace {

using kel::Config;
using kel::FixOutcome;
using kel::LintContext;
using kel::LintOutcome;
using kel::py::python_language;

// "code line:column" per finding, in order.
std::vector<std::string> listed(const LintOutcome& outcome) {
    std::vector<std::string> out;
    for (const kel::Violation& v : outcome.findings) {
        out.push_back(std::string(v.code) + " " + std::to_string(v.line) + ":" + std::to_string(v.column));
    }
    return out;
}

Config select_all() {
    Config config;
    config.select = std::vector<std::string>{"ALL"};
    return config;
}

// A text with findings of several codes, listed out of code order by the
// pipeline: the tree rules come before the token rules.
constexpr std::string_view kMixed =
    "import os as o\n"
    "#bad comment\n"
    "def f():\n"
    "    x = 1\n"
    "    return x\n";

TEST(LintText, FindingsComeInReportOrderWithTheDefaultSelection) {
    LintContext context(python_language());
    const LintOutcome outcome = lint_text(python_language(), Config{}, "m.py", "/p/m.py", kMixed, context);
    ASSERT_TRUE(outcome.ok());
    // Default-on codes only: KELN01 and KELF04 are off.
    EXPECT_EQ(listed(outcome), (std::vector<std::string>{"KELF02 5:5", "KELN03 4:5"}));
    for (const kel::Violation& v : outcome.findings) EXPECT_EQ(v.path, "m.py");
}

TEST(LintText, SelectionPerFileIgnoresAndSuppressionsApply) {
    Config config = select_all();
    config.per_file_ignores.push_back({"tests/*", {"KELN"}});
    auto pattern = kel::compile_path_pattern("tests/*", "/p");
    ASSERT_TRUE(pattern);
    config.per_file_ignore_patterns.push_back(kel::PerFileIgnore{std::move(*pattern), {"KELN"}});
    LintContext context(python_language());

    const LintOutcome plain = lint_text(python_language(), config, "m.py", "/p/m.py", kMixed, context);
    EXPECT_EQ(listed(plain), (std::vector<std::string>{"KELF02 5:5", "KELF04 2:1", "KELN01 1:8", "KELN03 4:5",
                                                   "KELN04 3:5"}));

    // The same context serves the next file, whose path the ignore matches.
    const LintOutcome ignored = lint_text(python_language(), config, "tests/m.py", "/p/tests/m.py", kMixed, context);
    EXPECT_EQ(listed(ignored), (std::vector<std::string>{"KELF02 5:5", "KELF04 2:1"}));

    const std::string suppressed = std::string(kMixed) + "# kel: noqa: KELF04\n";
    const LintOutcome quiet = lint_text(python_language(), config, "m.py", "/p/m.py", suppressed, context);
    EXPECT_EQ(listed(quiet), (std::vector<std::string>{"KELF02 5:5", "KELN01 1:8", "KELN03 4:5", "KELN04 3:5"}));
}

// The selection filter over lists of one code each (kept or dropped whole)
// and of mixed codes, one of them the same code from another buffer.
TEST(LintContextSelect, KeepsTheEnabledCodesOfEachList) {
    Config config;
    config.select = std::vector<std::string>{"KELF"};
    LintContext context(python_language());
    const std::string copied = "KELF01";
    const auto finding = [](std::string_view code, std::size_t line) {
        kel::Violation v;
        v.code = code;
        v.line = kel::to_position(line);
        return v;
    };
    std::vector<kel::Violations> lists(4);
    lists[0] = {finding("KELF01", 1), finding("KELF01", 2)};
    lists[1] = {finding("KELN03", 3), finding("KELN03", 4)};
    lists[2] = {finding("KELN03", 5), finding("KELF02", 6), finding(copied, 7), finding("KELN03", 8)};
    context.select(config, lists, "/p/m.py");
    const auto lines_of = [](const kel::Violations& list) {
        std::vector<std::size_t> lines;
        for (const kel::Violation& v : list) lines.push_back(v.line);
        return lines;
    };
    EXPECT_EQ(lines_of(lists[0]), (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(lines_of(lists[2]), (std::vector<std::size_t>{6, 7}));
    EXPECT_TRUE(lists[3].empty());
}

// The flags of the rules to run are what the configuration answers code
// by code, for files in and out of each per-file ignore, with the same
// context going from file to file and from one configuration to another.
TEST(LintContextEnabledRules, AgreeWithTheConfigurationCodeByCode) {
    const auto with_ignores = [](std::optional<std::vector<std::string>> select, std::vector<std::string> ignore,
                                 std::vector<std::pair<std::string, std::vector<std::string>>> per_file) {
        Config config;
        config.select = std::move(select);
        config.ignore = std::move(ignore);
        for (auto& [glob, selectors] : per_file) {
            auto pattern = kel::compile_path_pattern(glob, "/p");
            EXPECT_TRUE(pattern) << glob;
            config.per_file_ignore_patterns.push_back(kel::PerFileIgnore{std::move(*pattern), selectors});
            config.per_file_ignores.emplace_back(glob, std::move(selectors));
        }
        return config;
    };
    const Config configs[] = {
        Config{},
        with_ignores(std::vector<std::string>{"ALL"}, {"KELT"}, {}),
        with_ignores(std::vector<std::string>{"ALL"}, {"KELD01"},
                     {{"tests/*", {"KELN", "KELT01"}}, {"*/legacy/**", {"ALL"}}, {"src/*.py", {"KELF0"}},
                      {"src/*.py", {"KELD"}}}),
        with_ignores(std::nullopt, {}, {{"**/gen_*.py", {"KELN03", "KELF02"}}, {"tests/*", {"KELX"}}}),
    };
    const char* const paths[] = {"/p/m.py", "/p/tests/t.py", "/p/src/a.py", "/p/src/legacy/b.py",
                                 "/p/src/gen_x.py", "/p/tests/t.py", "/q/tests/t.py"};
    const std::span<const kel::RuleInfo> rules = python_language().rules;
    LintContext context(python_language());
    for (std::size_t c = 0; c < std::size(configs); ++c) {
        for (const char* path : paths) {
            const std::span<const bool> flags = context.enabled_rules(configs[c], path);
            ASSERT_EQ(flags.size(), rules.size());
            for (std::size_t i = 0; i < rules.size(); ++i) {
                EXPECT_EQ(flags[i], configs[c].is_code_enabled_for_path(rules[i].code, path,
                                                                        python_language().default_codes))
                    << "configuration " << c << ", " << path << ", " << rules[i].code;
            }
        }
    }
}

TEST(LintText, SyntaxErrorHasItsRangeInBytesAndPositions) {
    LintContext context(python_language());
    // "é" is two bytes and one character: the column counts characters.
    const std::string text = "x = 1\ny = ('é' +)\n";
    const LintOutcome outcome = lint_text(python_language(), Config{}, "m.py", "/p/m.py", text, context);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.findings.empty());
    const kel::SourceError& error = *outcome.syntax_error;
    EXPECT_EQ(error.text(), "Expected an expression at byte range 17..18");
    EXPECT_EQ(std::vector<std::size_t>({error.start, error.end, error.line, error.column, error.end_line,
                                        error.end_column}),
              std::vector<std::size_t>({17, 18, 2, 11, 2, 12}));
}

TEST(FixText, GivesWhatTheFixerWritesOrSaysWhyNot) {
    LintContext context(python_language());
    const Config config;

    const FixOutcome fixed = fix_text(python_language(), config, "m.py", "/p/m.py", kMixed, context);
    EXPECT_EQ(fixed.status, FixOutcome::Status::Fixed);
    EXPECT_EQ(fixed.finding_count, 2u);
    EXPECT_EQ(fixed.text, "import os as o\n#bad comment\ndef f():\n    x = 1\n\n    return x\n");

    const std::string clean = "import os\n";
    const FixOutcome unchanged = fix_text(python_language(), config, "m.py", "/p/m.py", clean, context);
    EXPECT_EQ(unchanged.status, FixOutcome::Status::Unchanged);
    EXPECT_EQ(unchanged.text, clean);

    const FixOutcome unparsed = fix_text(python_language(), config, "m.py", "/p/m.py", "def f(:\n", context);
    EXPECT_EQ(unparsed.status, FixOutcome::Status::Unparsed);
    ASSERT_TRUE(unparsed.syntax_error);
    EXPECT_EQ(unparsed.text, "def f(:\n");

    kel::Language refusing = python_language();
    refusing.fix = [](std::string_view, const kel::Violations&) -> std::optional<std::string> { return std::nullopt; };
    LintContext refusing_context(refusing);
    const FixOutcome refused = fix_text(refusing, config, "m.py", "/p/m.py", kMixed, refusing_context);
    EXPECT_EQ(refused.status, FixOutcome::Status::Refused);
    EXPECT_EQ(refused.text, kMixed);
}

// Two threads, each with its own context, check two different texts at
// once, many times over: each gets exactly what one thread alone gets.
// Built under ThreadSanitizer by `make test-tsan`.
TEST(Concurrent, TwoContextsCheckTwoTextsFromTwoThreadsAtOnce) {
    std::string first(kMixed);
    std::string second = "class Bare:\n    pass\n\n\ndef g(a=''):\n    # misaligned\n      # continuation\n    return a\n";
    for (int i = 0; i < 200; ++i) {
        const std::string number = std::to_string(i);
        first.append("def f").append(number).append("(q):\n    if q:\n        return (q, q)\n    return q\n");
        second.append("x").append(number).append(" = {'k': ").append(number).append("}.get('k', '')\n");
    }
    const Config config = select_all();
    // The findings and the fixed text, from a thread of its own.
    struct Result {
        std::vector<std::string> findings;
        std::string fixed;
        bool operator==(const Result&) const = default;
    };
    const auto check = [&](const std::string& text, LintContext& context) {
        return Result{listed(lint_text(python_language(), config, "m.py", "/p/m.py", text, context)),
                      fix_text(python_language(), config, "m.py", "/p/m.py", text, context).text};
    };
    const auto alone = [&](const std::string& text) {
        LintContext context(python_language());
        return check(text, context);
    };
    const Result expected_first = alone(first);
    const Result expected_second = alone(second);
    ASSERT_NE(expected_first.findings, expected_second.findings);
    ASSERT_FALSE(expected_first.findings.empty());
    ASSERT_FALSE(expected_second.findings.empty());
    ASSERT_NE(expected_first.fixed, first); // the first text has fixes to make

    const auto work = [&](const std::string& text, bool& same) {
        LintContext context(python_language());
        same = true;
        const Result& expected = &text == &first ? expected_first : expected_second;
        for (int round = 0; round < 20; ++round) same = same && check(text, context) == expected;
    };
    bool first_same = false;
    bool second_same = false;
    std::thread one(work, std::cref(first), std::ref(first_same));
    std::thread two(work, std::cref(second), std::ref(second_same));
    one.join();
    two.join();
    EXPECT_TRUE(first_same);
    EXPECT_TRUE(second_same);
}

// A context keeps its buffers from text to text, and lets them go after an
// unusually large one.
TEST(LintContextBuffers, KeptForOrdinaryTextsAndDroppedAfterALargeOne) {
    LintContext context(python_language());
    auto* state = static_cast<kel::py::PythonCheckState*>(context.state());
    ASSERT_NE(state, nullptr);
    const std::string small = "def f(a):\n    return a\n";
    lint_text(python_language(), Config{}, "m.py", "/p/m.py", small, context);
    const std::size_t kept = state->retained_bytes();
    EXPECT_GT(kept, 0u);
    lint_text(python_language(), Config{}, "m.py", "/p/m.py", small, context);
    EXPECT_EQ(state->retained_bytes(), kept);

    std::string large;
    while (large.size() <= kel::py::PythonCheckState::kLargeText) large += "value_name = call(argument, 1)\n";
    const LintOutcome outcome = lint_text(python_language(), Config{}, "m.py", "/p/m.py", large, context);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(state->retained_bytes(), 0u);
    // The next ordinary text sizes them again.
    lint_text(python_language(), Config{}, "m.py", "/p/m.py", small, context);
    EXPECT_EQ(state->retained_bytes(), kept);
}

} // namespace
