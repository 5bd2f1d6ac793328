/*
 * Covers the life of a configuration: finding and reading it, merging command line options into
 * it, and asking whether a code applies to a path. The discovery tests write files into a
 * temporary directory and run Config::discover from there, through discover_ok or discover_error
 * depending on the result they need. The later tests fill a Config by hand, so they touch no
 * files, and use made-up absolute paths such as /w as the base for globs. Many are tables of
 * cases, with a fresh Config or directory for each case where leftovers would matter.
 */
#include "core/config.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"

namespace kel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::TempDir;

// Stands in for the default codes in the calls that take them. One case of FoldsSelectionInOrder
// spells out this list, so a change in content or order must be made there too.
constexpr std::string_view kDefaults[] = {"KELF01", "KELF02", "KELF05", "KELN03", "KELD04", "KELD05"};

// The tail of an unknown-field message. The table of bad contents leaves it off, since it compares
// only the start of a message.
constexpr const char* kAllowedKeys =
    "expected one of `select`, `ignore`, `exclude`, `per-file-ignores`, `action-verbs`, `module-line-limit`, "
    "`test-module-line-limit`";

Config discover_ok(const std::string& start) {
    auto config = Config::discover(start);
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(config.has_value()) << config.error().message();
    return config.has_value() ? std::move(*config) : Config();
}

// If discovery succeeds after all, the empty string returned makes the caller's comparison fail as
// well.
std::string discover_error(const std::string& start) {
    auto config = Config::discover(start);
    EXPECT_FALSE(config.has_value());
    return config.has_value() ? std::string() : config.error().message();
}

TEST(ConfigDiscoverTest, NearestFileWinsAndNamesHaveAPrecedence) {
    TempDir dir;
    dir.write("kel.toml", "select = [\"KELD\"]\n");
    dir.write("pyproject.toml", "[tool.kel]\nselect = [\"KELN\"]\n");
    // Both files are in the same directory: kel.toml wins and pyproject.toml adds nothing to it.
    EXPECT_THAT(*discover_ok(dir.path()).select, ElementsAre("KELD"));

    dir.write(".kel.toml", "select = [\"KELT\"]\n");
    // With all three present the hidden file wins, so the order is .kel.toml, kel.toml,
    // pyproject.toml.
    EXPECT_THAT(*discover_ok(dir.path()).select, ElementsAre("KELT"));

    // A nearer directory wins, even with an empty file.
    dir.write("sub/.kel.toml", "");
    const Config nearer = discover_ok(dir / "sub");
    // Files are not merged: the parent's select is gone, and nullopt shows that the nearer file
    // set none.
    EXPECT_FALSE(nearer.select.has_value());
    EXPECT_TRUE(nearer.ignore.empty());
}

TEST(ConfigDiscoverTest, PyprojectWithoutToolKelIsPassedOver) {
    TempDir dir;
    dir.write(".kel.toml", "exclude = [\"build/**\"]\nper-file-ignores = { \"tests/**\" = [\"ALL\"] }\n");
    dir.write("pkg/pyproject.toml", "[project]\nname = \"x\"\n[tool.other]\nkey = 1\n");
    // The search starts in pkg, finds no tool.kel table there and goes on to the parent.
    const Config config = discover_ok(dir / "pkg");
    ASSERT_EQ(config.exclude_patterns.size(), 1u);
    // Globs are anchored at the directory of the file that holds them.
    EXPECT_TRUE(config.exclude_patterns[0].matches(dir / "build/x.py"));
    EXPECT_FALSE(config.exclude_patterns[0].matches(dir / "pkg/build/x.py"));
    ASSERT_EQ(config.per_file_ignore_patterns.size(), 1u);
    EXPECT_THAT(config.per_file_ignore_patterns[0].selectors, ElementsAre("ALL"));
    EXPECT_TRUE(config.per_file_ignore_patterns[0].pattern.matches(dir / "tests/a/b.py"));

    // An empty [tool.kel] counts as found.
    dir.write("pkg/pyproject.toml", "[tool.kel]\n");
    // The same start now stops in pkg, so the parent's exclude no longer applies.
    EXPECT_TRUE(discover_ok(dir / "pkg").exclude_patterns.empty());
}

TEST(ConfigDiscoverTest, ReadsEveryKey) {
    TempDir dir;
    dir.write("kel.toml",
              "select = [\"KELD\", \"KELF01\"]\n"
              "ignore = [\"KELD01\"]\n"
              "exclude = [\"a/**\", \"b.py\"]\n"
              "action-verbs = [\"frobnicate\"]\n"
              "module-line-limit = 0\n"
              "test-module-line-limit = 9223372036854775807\n"
              "[per-file-ignores]\n"
              "\"conftest.py\" = [\"KELT\"]\n"
              "\"x/*.py\" = []\n");
    const Config config = discover_ok(dir.path());
    EXPECT_THAT(*config.select, ElementsAre("KELD", "KELF01"));
    EXPECT_THAT(config.ignore, ElementsAre("KELD01"));
    EXPECT_THAT(config.exclude, ElementsAre("a/**", "b.py"));
    EXPECT_THAT(config.action_verbs, ElementsAre("frobnicate"));
    // Zero is a real limit and has to stay distinct from an unset one.
    EXPECT_EQ(config.module_line_limit, 0u);
    // 2^63 - 1, the largest integer TOML has to support. The command line goes higher, up to 2^64
    // - 1.
    EXPECT_EQ(config.test_module_line_limit, 9223372036854775807u);
    EXPECT_EQ(config.exclude_patterns.size(), 2u);
    EXPECT_EQ(config.per_file_ignores.size(), 2u);
    EXPECT_EQ(config.per_file_ignore_patterns.size(), 2u);
}

// One faulty file: the name decides which schema applies, since pyproject.toml nests the keys
// under tool.kel and kel.toml has them at the top.
struct ErrorCase {
    const char* name;
    const char* content;
    const char* message;  // after "parsing <path>: "
};

TEST(ConfigDiscoverTest, ReportsBadContentWithFileAndPosition) {
    // Lines and columns count from 1. An unknown field is reported at its key, a wrong type or
    // value at the value: in `module-line-limit = -5` the key takes 17 columns and " = " three
    // more, so -5 starts at column 21. For a bad array element it is the element's own column.
    const ErrorCase cases[] = {
        {"kel.toml", "[tool.kel]\nselect = []\n",
         "TOML parse error at line 1, column 2: unknown field `tool`, "},
        {"kel.toml", "select = []\nfoo = 1\n", "TOML parse error at line 2, column 1: unknown field `foo`, "},
        {"pyproject.toml", "[tool.kel]\nselects = []\n",
         "TOML parse error at line 2, column 1: unknown field `selects`, "},
        {"kel.toml", "module-line-limit = -5\n",
         "TOML parse error at line 1, column 21: invalid value for `module-line-limit`: expected a "
         "non-negative integer, found -5"},
        {"kel.toml", "test-module-line-limit = 1.5\n",
         "TOML parse error at line 1, column 26: invalid type for `test-module-line-limit`: expected a "
         "non-negative integer, found a floating-point number"},
        {"kel.toml", "select = \"KELD\"\n",
         "TOML parse error at line 1, column 10: invalid type for `select`: expected an array of strings, found "
         "a string"},
        {"kel.toml", "ignore = [\"KELD\", 1]\n",
         "TOML parse error at line 1, column 19: invalid type for an element of `ignore`: expected a string, "
         "found an integer"},
        {"kel.toml", "per-file-ignores = { \"a.py\" = \"KELD\" }\n",
         "TOML parse error at line 1, column 31: invalid type for `per-file-ignores.a.py`: expected an array of "
         "strings, found a string"},
        {"kel.toml", "per-file-ignores = [\"a.py\"]\n",
         "TOML parse error at line 1, column 20: invalid type for `per-file-ignores`: expected a table of arrays "
         "of strings, found an array"},
        {"pyproject.toml", "tool = 5\n",
         "TOML parse error at line 1, column 8: invalid type for `tool`: expected a table, found an integer"},
        {"pyproject.toml", "[tool]\nkel = []\n",
         "TOML parse error at line 2, column 7: invalid type for `tool.kel`: expected a table, found an array"},
        // With several faults the first one in the file is reported.
        {"kel.toml", "zzz = 1\nselect = \"KELD\"\n", "TOML parse error at line 1, column 1: unknown field `zzz`, "},
        {"kel.toml", "select = 1\nexclude = 2\n",
         "TOML parse error at line 1, column 10: invalid type for `select`: expected an array of strings, found "
         "an integer"},
        {"pyproject.toml", "[tool.kel]\nwrong = 1\n[tool.kel.per-file-ignores]\n\"a\" = 1\n",
         "TOML parse error at line 2, column 1: unknown field `wrong`, "},
    };
    for (const ErrorCase& test : cases) {
        // A new directory per case, because a kel.toml left from one case would win over the
        // pyproject.toml of the next.
        TempDir dir;
        const std::string path = dir.write(test.name, test.content);
        const std::string message = discover_error(dir.path());
        EXPECT_THAT(message, StartsWith("parsing " + path + ": " + test.message)) << test.content;
    }
    // One message compared to its very end, to cover the list of allowed keys that the table
    // leaves out.
    TempDir dir;
    dir.write("kel.toml", "foo = 1\n");
    EXPECT_EQ(discover_error(dir.path()), "parsing " + (dir / "kel.toml") +
                                              ": TOML parse error at line 1, column 1: unknown field `foo`, " +
                                              kAllowedKeys);
}

TEST(ConfigDiscoverTest, RejectsTextThatIsNotTomlOrNotUtf8) {
    using namespace std::string_view_literals;
    // The sv literals keep their length, so the NUL inside "bin\0ary" reaches the file; a plain C
    // string would end at "bin". The prefix tells the stage: broken UTF-8 fails while reading, the
    // rest while parsing. 18446744073709551615 fits an unsigned limit but not TOML's signed
    // integers, so it too is expected to fail.
    const std::pair<std::string_view, const char*> cases[] = {
        {"select = [\n"sv, "parsing "},
        {"a = 1\na = 2\n"sv, "parsing "},
        {"x = 99999999999999999999\n"sv, "parsing "},
        {"module-line-limit = 18446744073709551615\n"sv, "parsing "},
        {"bin\0ary = 1\n"sv, "parsing "},
        {"select = [\"\xff\"]\n"sv, "reading "},
    };
    for (const auto& [content, prefix] : cases) {
        TempDir dir;
        const std::string path = dir.write("kel.toml", content);
        const std::string message = discover_error(dir.path());
        EXPECT_THAT(message, StartsWith(std::string(prefix) + path + ": ")) << content;
        // Messages must stay on one line, even where the parser points at a place in the text.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    TempDir dir;
    // 0xC3 opens a two-byte sequence, but 0x28 is an ordinary "(" and can't continue it.
    const std::string path = dir.write("kel.toml", "a = \"\xC3\x28\"\n");
    EXPECT_EQ(discover_error(dir.path()), "reading " + path + ": stream did not contain valid UTF-8");
}

TEST(ConfigDiscoverTest, DeepNestingFailsCleanly) {
    TempDir dir;
    // 100000 nested arrays would exhaust the stack of a parser that recurses without a limit. The
    // result must be an ordinary error, not a crash.
    dir.write("kel.toml", "x = " + std::string(100000, '[') + std::string(100000, ']') + "\n");
    EXPECT_THAT(discover_error(dir.path()), StartsWith("parsing "));
}

TEST(ConfigDiscoverTest, InvalidPyprojectStopsTheSearch) {
    TempDir dir;
    dir.write(".kel.toml", "");
    const std::string path = dir.write("sub/pyproject.toml", "[project\n");
    // A broken file can't show whether it has a tool.kel table, so discovery fails here instead of
    // going on to the valid file in the parent.
    EXPECT_THAT(discover_error(dir / "sub"), StartsWith("parsing " + path + ": TOML parse error at line 1"));
}

TEST(ConfigDiscoverTest, OnlyRegularFilesAreCandidates) {
    TempDir dir;
    dir.write(".kel.toml", "select = [\"KELD\"]\n");
    // Directories and a FIFO take all three candidate names in sub, and the search has to pass
    // them by. Opening a FIFO for reading blocks until a writer comes, so a reader that didn't
    // check the file type first could hang here.
    dir.mkdir("sub/pyproject.toml");
    dir.mkdir("sub/kel.toml");
    ::mkfifo((dir / "sub/.kel.toml").c_str(), 0644);
    EXPECT_THAT(*discover_ok(dir / "sub").select, ElementsAre("KELD"));
}

TEST(ConfigDiscoverTest, UnreadableFileIsAReadingError) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The directory is opened to other users first, so that the file's own mode of 0 is what
    // denies access.
    const std::string path = dir.write("kel.toml", "");
    ::chmod(path.c_str(), 0);
    const std::string start = dir.path();
    // Root may read a file whatever its mode, so the check has to run without privileges. The
    // result is a number: 0 for the expected message, 1 if discovery succeeded, 2 for another
    // message.
    const int result = testing_support::run_unprivileged([&] {
        auto config = Config::discover(start);
        if (config.has_value()) return 1;
        return config.error().message() == "reading " + path + ": Permission denied (os error 13)" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

TEST(ConfigDiscoverTest, FirstBadGlobEndsDiscovery) {
    TempDir dir;
    dir.write("kel.toml", "exclude = [\"ok/**\", \"[\", \"{\"]\nper-file-ignores = { \"}\" = [] }\n");
    // Three globs are bad, but only the first is reported: "[" comes before "{" in exclude, and
    // exclude before per-file-ignores.
    EXPECT_EQ(discover_error(dir.path()), "invalid glob pattern \"[\": unclosed character class; missing ']'");
    dir.write("kel.toml", "per-file-ignores = { \"a{\" = [\"KELT\"] }\n");
    EXPECT_EQ(discover_error(dir.path()), "invalid glob pattern \"a{\": unclosed alternate group; missing '}'");
}

// Leaves both line limits unset; a test that needs one sets it on the result.
CliOverrides overrides(std::vector<std::string> select, std::vector<std::string> extend_select,
                       std::vector<std::string> ignore = {}, std::vector<std::string> exclude = {}) {
    CliOverrides result;
    result.select = std::move(select);
    result.extend_select = std::move(extend_select);
    result.ignore = std::move(ignore);
    result.exclude = std::move(exclude);
    return result;
}

TEST(ApplyCliOverridesTest, FoldsSelectionInOrder) {
    using Select = std::optional<std::vector<std::string>>;
    // An empty `configured` list differs from nullopt: it means that nothing is selected, while
    // nullopt means the defaults.
    struct Case {
        Select configured;
        CliOverrides cli;
        Select expected;
    };
    // A select on the command line replaces the configured one, and extend_select is then appended
    // to whichever holds. With neither set, extending starts from the default codes, so adding
    // KELT01 gives the six defaults plus KELT01 and not KELT01 alone. With no options at all
    // nullopt stays nullopt and is not expanded.
    const Case cases[] = {
        {Select({"KELD"}), overrides({"KELF01"}, {"KELN"}), Select({"KELF01", "KELN"})},
        {std::nullopt, overrides({}, {"KELT01"}),
         Select({"KELF01", "KELF02", "KELF05", "KELN03", "KELD04", "KELD05", "KELT01"})},
        {Select(std::vector<std::string>{}), overrides({}, {}), Select(std::vector<std::string>{})},
        {Select(std::vector<std::string>{}), overrides({}, {"KELT"}), Select({"KELT"})},
        {Select({"KELD"}), overrides({}, {}), Select({"KELD"})},
        {std::nullopt, overrides({}, {}), std::nullopt},
        {std::nullopt, overrides({"A", "B"}, {}), Select({"A", "B"})},
    };
    for (const Case& test : cases) {
        Config config;
        config.select = test.configured;
        ASSERT_TRUE(config.apply_cli_overrides(test.cli, "/w", kDefaults).has_value());
        EXPECT_EQ(config.select, test.expected);
    }
}

TEST(ApplyCliOverridesTest, AppendsIgnoresAndExcludesAndReplacesLimits) {
    Config config;
    config.ignore = {"KELD01"};
    config.module_line_limit = 10;
    config.test_module_line_limit = 20;
    // Plays the part of a glob read from a file in /cfg, to show that it keeps its own base after
    // the merge.
    auto configured = compile_path_pattern("conf/**", "/cfg");
    ASSERT_TRUE(configured.has_value());
    config.exclude_patterns.push_back(*configured);

    CliOverrides cli = overrides({}, {}, {"KELN", "KELT01"}, {"gen/**", "/abs.py"});
    // Zero replaces the configured 20, so what counts is whether the option is set, not its value.
    // The other limit is left unset and keeps its 10.
    cli.test_module_line_limit = 0;
    ASSERT_TRUE(config.apply_cli_overrides(cli, "/w", kDefaults).has_value());
    EXPECT_THAT(config.ignore, ElementsAre("KELD01", "KELN", "KELT01"));
    EXPECT_EQ(config.module_line_limit, 10u);
    EXPECT_EQ(config.test_module_line_limit, 0u);
    ASSERT_EQ(config.exclude_patterns.size(), 3u);
    // Configured patterns stay in front and those of the command line follow in their order.
    EXPECT_EQ(config.exclude_patterns[0].glob(), "conf/**");
    // Command line globs are anchored at the directory passed in, /w, not at that of the
    // configuration file.
    EXPECT_TRUE(config.exclude_patterns[1].matches("/w/gen/x.py"));
    EXPECT_FALSE(config.exclude_patterns[1].matches("/cfg/gen/x.py"));
    // An absolute glob ignores the base directory.
    EXPECT_TRUE(config.exclude_patterns[2].matches("/abs.py"));

    Config other;
    auto failed = other.apply_cli_overrides(overrides({}, {}, {}, {"ok", "bad[", "{"}), "/w", kDefaults);
    ASSERT_FALSE(failed.has_value());
    // "bad[" is reported and not the "{" after it: the first failure ends the merge.
    EXPECT_EQ(failed.error().message(), "invalid glob pattern \"bad[\": unclosed character class; missing ']'");
}

TEST(SelectorTest, MatchesByPrefixOrAll) {
    // A selector is a case-sensitive prefix, so one longer than the code, like KELF011 for KELF01,
    // doesn't match. ALL is special only as the whole word. The empty selector is a prefix of
    // every code, which is why an empty option value must not turn into one.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"ALL", "KELD01", true},   {"KEL", "KELT04", true},    {"KELF", "KELF05", true},
        {"KELF0", "KELF01", true}, {"KELF01", "KELF01", true}, {"KELF01", "KELF02", false},
        {"", "KELD01", true},      {"all", "KELD01", false},   {"kelf01", "KELF01", false},
        {"ALLX", "KELD01", false}, {"KELF011", "KELF01", false},
    };
    for (const auto& [selector, code, expected] : cases) {
        EXPECT_EQ(selector_matches(selector, code), expected) << selector << " " << code;
    }
}

TEST(IsCodeEnabledTest, AppliesActiveSetThenIgnoresThenPerFileIgnores) {
    using Select = std::optional<std::vector<std::string>>;
    struct Case {
        Select select;
        std::vector<std::string> ignore;
        const char* code;
        bool expected;
    };
    // A code must first be in the active set, which is the select list or, without one, the
    // defaults. An ignore then removes it, however broad: with KELF01 selected and KEL ignored,
    // KELF01 is off. An empty select list turns everything off.
    const Case cases[] = {
        {std::nullopt, {}, "KELF01", true},
        {std::nullopt, {}, "KELD01", false},
        {std::nullopt, {}, "KELF0", false},  // default codes compare exactly
        {std::nullopt, {"KELF"}, "KELF02", false},
        {std::nullopt, {"KELF"}, "KELN03", true},
        {Select({"ALL"}), {"KELT0"}, "KELT03", false},
        {Select({"ALL"}), {"KELT0"}, "KELS02", true},
        {Select({"KELF01"}), {"KEL"}, "KELF01", false},
        {Select({"kelf01"}), {}, "KELF01", false},
        {Select(std::vector<std::string>{}), {}, "KELF01", false},
        {Select({"KELD", "KELT01"}), {}, "KELT01", true},
        {Select({"KELD", "KELT01"}), {}, "KELT02", false},
    };
    for (const Case& test : cases) {
        Config config;
        config.select = test.select;
        config.ignore = test.ignore;
        // No per-file patterns are set here, so the path has no effect on the result.
        EXPECT_EQ(config.is_code_enabled_for_path(test.code, "/w/a.py", kDefaults), test.expected) << test.code;
    }
}

TEST(IsCodeEnabledTest, PerFileIgnoresMatchNameOrAnchoredPath) {
    Config config;
    config.select = std::vector<std::string>{"ALL"};
    // ASSERT can be used here because the lambda returns nothing, but a failure leaves only the
    // lambda and not the test.
    const auto add = [&](const char* glob, std::vector<std::string> selectors) {
        auto pattern = compile_path_pattern(glob, "/w");
        ASSERT_TRUE(pattern.has_value());
        // Only the compiled list is filled, so the answers below come from it and not from the
        // per_file_ignores text.
        config.per_file_ignore_patterns.push_back(PerFileIgnore{*pattern, std::move(selectors)});
    };
    add("tests/**", {"ALL"});
    add("conftest.py", {"KELT"});
    add("src/*.py", {"KELD01", "KELN"});

    const std::tuple<const char*, const char*, bool> cases[] = {
        {"KELD01", "/w/tests/a/b.py", false},
        {"KELD02", "/w/src/tests.py", true},
        {"KELT01", "/elsewhere/deep/conftest.py", false},
        {"KELD01", "/elsewhere/deep/conftest.py", true},
        {"KELN04", "/w/src/x/y.py", false},
        {"KELD02", "/w/src/x/y.py", true},
    };
    for (const auto& [code, path, expected] : cases) {
        EXPECT_EQ(config.is_code_enabled_for_path(code, path, kDefaults), expected) << code << " " << path;
    }
}

} // namespace
} // namespace kel
