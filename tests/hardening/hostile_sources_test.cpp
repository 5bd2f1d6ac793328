// Hostile Python sources through the real binary: whatever the text, kel
// gives findings or one clear error line, within a deadline that only a
// hang or a quadratic blow-up misses, on an 8 MiB stack and in memory
// linear in the input.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace kel::hardening {
namespace {

// What a hostile source must end in.
enum class Outcome {
    Parses,      // checked: a report (status 1) or nothing (status 0), no error line
    SyntaxError, // one "skipping x.py: ... at byte range a..b" line, status 0
    ReadError,   // one "failed to read x.py: ..." line, status 0
    Clear,       // any of the three above
};

struct SourceCase {
    const char* name;
    std::function<std::string()> make;
    Outcome outcome;
    const char* error_part = ""; // a piece the error line must contain
    double deadline_seconds = 30;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string joined(std::string_view term, std::string_view separator, std::size_t terms) {
    std::string out;
    out.reserve((term.size() + separator.size()) * terms);
    for (std::size_t i = 0; i < terms; ++i) {
        if (i != 0) out += separator;
        out += term;
    }
    return out;
}

// Blocks nested `depth` deep, each one more space in: the file grows with
// the square of the depth, so 100,000 levels would take 5 GB.
std::string nested_blocks(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += std::string(i, ' ') + "if x:\n";
    return out + std::string(depth, ' ') + "pass\n";
}

// About `bytes` of ordinary code with findings of several rules.
std::string realistic_module(std::size_t bytes) {
    static constexpr std::string_view chunk =
        "def compute(value, other):\n"
        "    \"\"\"Return the sum.\"\"\"\n"
        "    if value:\n"
        "        total = value + other\n"
        "    return total\n"
        "\n"
        "\n"
        "class Holder:\n"
        "    def method(self, item):\n"
        "        # a comment\n"
        "        return [item for item in range(10) if item % 2], f\"{item!r:>10}\"\n"
        "\n"
        "\n";
    return repeat(chunk, bytes / chunk.size());
}

constexpr std::size_t kDeep = 100'000;
constexpr std::size_t kLong = 1'000'000;

const std::vector<SourceCase>& source_cases() {
    static const std::vector<SourceCase> cases = {
        {"nested_parentheses", [] { return "x = " + repeat("(", kDeep) + "1" + repeat(")", kDeep) + "\n"; },
         Outcome::Clear},
        {"nested_mixed_brackets",
         [] { return "x = " + repeat("[{(", kDeep / 3) + "1" + repeat(")}]", kDeep / 3) + "\n"; }, Outcome::Clear},
        {"nested_calls", [] { return "x = " + repeat("f(", kDeep) + repeat(")", kDeep) + "\n"; }, Outcome::Clear},
        {"unary_operators", [] { return "x = " + repeat("-~+", kDeep / 3) + "1\n"; }, Outcome::Clear},
        {"not_operators", [] { return "x = " + repeat("not ", kDeep) + "y\n"; }, Outcome::Clear},
        {"lambdas", [] { return "x = " + repeat("lambda: ", kDeep) + "1\n"; }, Outcome::Clear},
        {"conditional_expressions", [] { return "x = " + repeat("1 if c else ", kDeep) + "2\n"; },
         Outcome::Clear},
        {"conditionals_in_tests", [] { return "x = " + repeat("(1 if ", kDeep) + "c" + repeat(" else 2)", kDeep) + "\n"; },
         Outcome::Clear},
        {"indented_blocks", [] { return nested_blocks(5'000); }, Outcome::Clear},
        {"nested_fstrings", [] { return "x = " + repeat("f\"{", kDeep) + "1" + repeat("}\"", kDeep) + "\n"; },
         Outcome::Clear},
        {"power_chain", [] { return "x = " + joined("a", " ** ", kLong) + "\n"; }, Outcome::Clear},
        {"binary_operator_chain", [] { return "x = " + joined("a", " + ", kLong) + "\n"; }, Outcome::Clear},
        {"attribute_chain", [] { return "x = a" + repeat(".b", kLong) + "\n"; }, Outcome::Clear},
        {"call_chain", [] { return "x = a" + repeat("()", kLong) + "\n"; }, Outcome::Clear},
        {"subscript_chain", [] { return "x = a" + repeat("[0]", kLong) + "\n"; }, Outcome::Clear},
        // The deepest trees CPython accepts: every rule walks them whole.
        {"binary_chain_at_the_limit", [] { return "x = " + joined("a", " + ", 9995) + "\n"; }, Outcome::Parses},
        {"method_chain_at_the_limit", [] { return "x = a" + repeat(".b()", 4997) + "\n"; }, Outcome::Parses},
        {"unary_operators_at_the_limit", [] { return "x = " + repeat("-", 5967) + "a\n"; }, Outcome::Parses},
        {"comparison_chain", [] { return "value = " + joined("a", " < ", kLong) + "\n"; }, Outcome::Parses},
        {"boolean_chain", [] { return "value = " + joined("a", " and ", kLong) + "\n"; }, Outcome::Parses},
        {"tuple_of_a_million", [] { return "value = " + joined("a", ", ", kLong) + "\n"; }, Outcome::Parses},
        {"implicit_concatenation", [] { return "value = (" + joined("\"s\"", " ", kDeep) + ")\n"; },
         Outcome::Parses},
        {"implicit_fstring_concatenation",
         [] { return "value = (" + joined("f\"s{a}\" 'b'", "\n    ", kDeep) + ")\n"; }, Outcome::Parses},
        // Each elif nests in the one before (CPython takes about 6,000).
        {"elif_clauses", [] { return "if a:\n    pass\n" + repeat("elif a:\n    pass\n", kDeep) + "value = 1\n"; },
         Outcome::SyntaxError, "too many nested expressions"},
        {"decorators", [] { return repeat("@decorate\n", kDeep) + "def function():\n    pass\n"; }, Outcome::Parses},
        {"file_of_200_mb", [] { return realistic_module(200u << 20); }, Outcome::Parses, "", 90},
        {"line_of_50_mb", [] { return "value = [" + repeat("1, ", (50u << 20) / 3) + "]\n"; }, Outcome::Parses, "",
         60},
        {"nul_byte", [] { return std::string("value = 1\n\0value = 2\n", 22); }, Outcome::SyntaxError, "null bytes"},
        {"nul_bytes_only", [] { return std::string(4096, '\0'); }, Outcome::SyntaxError, "null bytes"},
        {"lone_carriage_returns", [] { return std::string("value = 1\rif value:\r    other = 2\rlast = 3\r"); },
         Outcome::Parses},
        {"carriage_returns_only", [] { return repeat("\r", kDeep); }, Outcome::Parses},
    };
    return cases;
}

class HostileSource : public testing::TestWithParam<SourceCase> {};

// Checks that one run ended in one of the allowed ways.
void expect_outcome(const RunResult& result, Outcome outcome, std::string_view path, std::string_view error_part) {
    ASSERT_FALSE(result.timed_out) << "no result within the deadline (" << result.seconds << " s)";
    ASSERT_EQ(result.signal, 0) << "killed by signal " << result.signal << "\n" << result.err.substr(0, 2000);
    const std::vector<std::string> err_lines = lines_of(result.err);
    const std::string skipping = "skipping " + std::string(path) + ": ";
    const std::string failed = "failed to read " + std::string(path) + ": ";
    const bool is_syntax_error = err_lines.size() == 1 && err_lines[0].starts_with(skipping) &&
                                 err_lines[0].find(" at byte range ") != std::string::npos;
    const bool is_read_error = err_lines.size() == 1 && err_lines[0].starts_with(failed);
    const bool checked = result.err.empty() && (result.status == 1) == !result.out.empty();

    if (!result.err.empty()) {
        EXPECT_TRUE(result.err.ends_with('\n'));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(error_part), std::string::npos) << result.err;
    }
    switch (outcome) {
    case Outcome::Parses: EXPECT_TRUE(checked) << result.err.substr(0, 2000); break;
    case Outcome::SyntaxError: EXPECT_TRUE(is_syntax_error) << result.err.substr(0, 2000); break;
    case Outcome::ReadError: EXPECT_TRUE(is_read_error) << result.err.substr(0, 2000); break;
    case Outcome::Clear:
        EXPECT_TRUE(checked || is_syntax_error || is_read_error) << result.err.substr(0, 2000);
        break;
    }
    if (checked && result.status == 1) {
        EXPECT_TRUE(result.out.starts_with("Run `kel docs ")) << result.out.substr(0, 200);
    }
}

TEST_P(HostileSource, GivesFindingsOrOneClearError) {
    const SourceCase& c = GetParam();
    TempDir dir;
    const std::string text = c.make();
    dir.write("x.py", text);

    RunOptions options;
    options.cwd = dir.path();
    options.deadline_seconds = c.deadline_seconds;
    const RunResult result = run_kel({"--select", "ALL", "x.py"}, options);
    expect_outcome(result, c.outcome, "x.py", c.error_part);
    if (!sanitized()) {
        // Memory grows with the input, not faster: the text, its tokens and
        // tree, and the report (which quotes the source lines) fit in a
        // generous multiple of it.
        EXPECT_LE(result.max_rss_bytes, 40 * text.size() + (256u << 20))
            << "peak memory " << (result.max_rss_bytes >> 20) << " MiB for " << (text.size() >> 10) << " KiB";
    }
    // Fix mode on the same text leaves a file that still gives one clear
    // outcome (the big inputs are left to lint mode: same code, twice the
    // time).
    if (text.size() > (16u << 20)) return;
    const RunResult fixed = run_kel({"--fix", "--select", "ALL", "x.py"}, options);
    ASSERT_FALSE(fixed.timed_out);
    ASSERT_EQ(fixed.signal, 0) << fixed.err.substr(0, 2000);
    EXPECT_TRUE(fixed.status == 0 || fixed.status == 1) << fixed.status;
    const RunResult after = run_kel({"--select", "ALL", "x.py"}, options);
    expect_outcome(after, c.outcome == Outcome::Parses ? Outcome::Parses : Outcome::Clear, "x.py", "");
}

INSTANTIATE_TEST_SUITE_P(Sources, HostileSource, testing::ValuesIn(source_cases()),
                         [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// Inputs right at the nesting limits build the deepest trees the rules ever
// walk; every rule and the fixer must get through them on the stack.
TEST(HostileSourceLimits, DeepestAcceptedTreesAreWalkedByEveryRule) {
    struct Deep {
        const char* name;
        std::string text;
    };
    const std::vector<Deep> deep = {
        {"parentheses", "value = " + repeat("(", 200) + "1" + repeat(")", 200) + "\n"},
        {"lists", "value = " + repeat("[", 200) + repeat("]", 200) + "\n"},
        {"unary", "value = " + repeat("-", 999) + "1\n"},
        {"not", "value = " + repeat("not ", 999) + "y\n"},
        {"lambda", "value = " + repeat("lambda: ", 1000) + "1\n"},
        {"conditional", "value = " + repeat("1 if y else ", 1000) + "2\n"},
        {"binary_chain", "value = " + joined("a", " + ", 3000) + "\n"},
        {"power_chain", "value = " + joined("a", " ** ", 1000) + "\n"},
        {"attribute_chain", "value = a" + repeat(".b", 2999) + "\n"},
        {"fstrings", "value = " + repeat("f\"{", 150) + "1" + repeat("}\"", 150) + "\n"},
        {"blocks", nested_blocks(99)},
        {"functions", [] {
             std::string out;
             for (int i = 0; i < 99; ++i) out += std::string(i, ' ') + "def f(a=lambda: (1, 2)):\n";
             return out + std::string(99, ' ') + "return 1, {'a': ''}\n";
         }()},
    };
    for (const Deep& d : deep) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        dir.write("test_deep.py", d.text);
        RunOptions options;
        options.cwd = dir.path();
        const RunResult result = run_kel({"--select", "ALL", "test_deep.py"}, options);
        expect_outcome(result, Outcome::Clear, "test_deep.py", "");
        const RunResult fixed = run_kel({"--fix", "--select", "ALL", "test_deep.py"}, options);
        ASSERT_FALSE(fixed.timed_out);
        EXPECT_EQ(fixed.signal, 0) << fixed.err.substr(0, 2000);
    }
}

// Every kind of string left open at the end of its line or of the file:
// one "skipping" line per file, nothing else.
TEST(HostileSourceStrings, EveryUnterminatedStringIsOneSyntaxError) {
    const std::vector<std::pair<const char*, std::string>> sources = {
        {"single_quote", "value = 'abc\n"},
        {"double_quote", "value = \"abc\n"},
        {"single_quote_at_eof", "value = 'abc"},
        {"backslash_at_eof", "value = 'abc\\"},
        {"backslash_newline_at_eof", "value = 'abc\\\n"},
        {"triple_single", "value = '''abc\n\ndef f():\n    pass\n"},
        {"triple_double", "value = \"\"\"abc\n"},
        {"triple_with_two_quotes", "value = \"\"\"abc\"\""},
        {"bytes", "value = b'abc\n"},
        {"raw_bytes", "value = rb\"abc\\\"\n"},
        {"unicode", "value = u'abc\n"},
        {"fstring", "value = f'abc\n"},
        {"fstring_open_field", "value = f'{x\n"},
        {"fstring_open_spec", "value = f'{x:>\n"},
        {"fstring_nested_open", "value = f\"{'abc}\"\n"},
        {"fstring_triple", "value = f'''{x}\n\n"},
        {"fstring_triple_open_field", "value = f'''{\nx\n"},
        {"raw_fstring", "value = rf'abc\\'\n"},
        {"tstring", "value = t'abc\n"},
        {"tstring_open_field", "value = t'{x!r\n"},
        {"in_brackets", "value = ['abc,\n 'def']\n"},
        {"after_continuation", "value = 1 + \\\n'abc\n"},
    };
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& [name, text] : sources) {
        names.push_back(std::string(name) + ".py");
        dir.write(names.back(), text);
    }
    RunOptions options;
    options.cwd = dir.path();
    const RunResult result = run_kel({"--select", "ALL", "."}, options);
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), sources.size()) << result.err;
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("skipping ./" + names[i] + ": ")) << lines[i];
        EXPECT_NE(lines[i].find(" at byte range "), std::string::npos) << lines[i];
    }
}

// Bytes that are not UTF-8 are refused by the reader, before any parse.
TEST(HostileSourceEncoding, InvalidUtf8IsOneReadError) {
    const std::vector<std::pair<const char*, std::string>> sources = {
        {"latin1", "value = 'caf\xe9'\n"},
        {"lone_continuation", "value = '\x80'\n"},
        {"overlong_slash", "value = '\xc0\xaf'\n"},
        {"surrogate", "value = '\xed\xa0\x80'\n"},
        {"above_unicode", "value = '\xf4\x90\x80\x80'\n"},
        {"truncated_at_eof", "value = 1\n# \xe2\x82"},
        {"byte_ff", "\xff\xfe" "value = 1\n"},
        {"in_identifier", "val\xc3ue = 1\n"},
    };
    TempDir dir;
    for (const auto& [name, text] : sources) dir.write(std::string(name) + ".py", text);
    RunOptions options;
    options.cwd = dir.path();
    const RunResult result = run_kel({"."}, options);
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), sources.size()) << result.err;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("failed to read ./")) << line;
        EXPECT_TRUE(line.ends_with(": stream did not contain valid UTF-8")) << line;
    }
}

// Many findings on one very long line: the work and the report must grow
// with the input, not with findings times line length.
TEST(HostileSource, ManyFindingsOnOneLongLineFinishInLinearTime) {
    // 20,000 findings on one 140 KB line: quoting the whole line in every
    // excerpt would make a 2.8 GB report.
    TempDir dir;
    dir.write("x.py", repeat("x = 1; ", 20'000) + "\n");
    RunOptions options;
    options.cwd = dir.path();
    options.deadline_seconds = 30;
    const RunResult result = run_kel({"x.py"}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_LE(result.out.size(), std::size_t{64} << 20);
}

// A lone "\r" ends a line for the rules; the fixer must count lines the
// same way, so that the blank line goes above the string the finding
// points at, not inside it.
TEST(HostileFix, MixedLineBreaksAreFixedWhereTheFindingsPoint) {
    TempDir dir;
    const std::string file = dir.write("x.py", "\rif e:e\n\"\"\"\n\"\"\"");
    RunOptions options;
    options.cwd = dir.path();
    const RunResult result = run_kel({"--fix", "x.py"}, options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Fixed 1 violations in 1 files\n");
    EXPECT_EQ(read_file(file), "\rif e:e\n\n\"\"\"\n\"\"\"\n");
}

// The same program written with "\n", "\r\n" and lone "\r" line breaks
// gets the same findings at the same places.
TEST(HostileFix, LineBreakStyleDoesNotChangeTheFindings) {
    const std::string program =
        "value = 1\nif value:\n    other = 2\nlast = 3\n\n\ndef f(x):\n    y = x\n    return y\n";
    const auto locations = [](const std::string& report) {
        std::vector<std::string> found;
        for (const std::string& line : lines_of(report)) {
            if (line.starts_with("  x.py:")) found.push_back(line);
        }
        return found;
    };
    std::vector<std::vector<std::string>> per_style;
    for (const std::string_view style : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (const char c : program) text += c == '\n' ? std::string(style) : std::string(1, c);
        TempDir dir;
        dir.write("x.py", text);
        RunOptions options;
        options.cwd = dir.path();
        per_style.push_back(locations(run_kel({"--select", "ALL", "x.py"}, options).out));
    }
    EXPECT_FALSE(per_style[0].empty());
    EXPECT_EQ(per_style[1], per_style[0]);
    EXPECT_EQ(per_style[2], per_style[0]);
}

// A statement that starts on a line continued by a backslash from the line
// above: whatever is reported there, fix mode must be able to fix it. (The
// blank line goes inside the continued line: in the first text it splits
// `v = x; return v` after the ";", in the second the backslash in column 0
// leaves the return in the function's body.)
TEST(HostileFix, StatementAfterBackslashContinuationIsFixable) {
    for (const std::string text : {"def f(x):\n    v = x; \\\n    return v\n", "def f(x):\n    v = x\n\\\n    return v\n"}) {
        TempDir dir;
        dir.write("x.py", text);
        RunOptions options;
        options.cwd = dir.path();
        const RunResult result = run_kel({"--fix", "x.py"}, options);
        EXPECT_EQ(result.err, "") << text;
        EXPECT_EQ(result.status, 0) << text;
        const RunResult after = run_kel({"x.py"}, options);
        EXPECT_EQ(after.err, "") << read_file(dir / "x.py");
    }
}

// A flag given a count after "--" must be a usage error, not an abort.
TEST(HostileCommandLine, HugeFlagCountAfterSeparatorIsAUsageError) {
    const RunResult result = run_kel({"docs", "KELF01", "--", "--fix=99999999999999999999"});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
}

} // namespace
} // namespace kel::hardening
