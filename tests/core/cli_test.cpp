/*
 * Runs parse_cli on short argument lists and checks either the options it returns or the way it
 * ended. An outcome reads in two ways: with cli set, the run goes on with those options; without
 * it, exit_code is 0 after help or version text on stdout and 2 after a usage error on stderr. The
 * tests get there through parse, which captures both streams around the call, or through parse_ok,
 * which also expects success and no output. The captures are global to the process, so one parse
 * has to finish before the next begins.
 */
#include "core/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include <fmt/format.h>

namespace kel {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Parsed {
    CliOutcome outcome;
    std::string out;
    std::string err;
};

// Callers pass only the words after the program name; "kel" is put in front as argv[0], so
// parse({"--fix"}) calls parse_cli with a count of 2.
Parsed parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv = {"kel"};
    argv.insert(argv.end(), args.begin(), args.end());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    CliOutcome outcome = parse_cli(static_cast<int>(argv.size()), argv.data());
    // Both captures end before anything is checked, so the report of a failing expectation reaches
    // the real stdout instead of the captured text.
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return Parsed{std::move(outcome), std::move(out), std::move(err)};
}

// For argument lists that must be accepted. Besides returning the options it expects both streams
// to be empty, so a stray warning fails the calling test too.
Cli parse_ok(std::initializer_list<const char*> args) {
    Parsed parsed = parse(args);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // captured error text goes into the failure message to show why the parse was refused.
    EXPECT_TRUE(parsed.outcome.cli.has_value()) << parsed.err;
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err, "");
    // After a refused parse the caller gets default options, so its own expectations fail normally
    // instead of reading an empty optional.
    return parsed.outcome.cli.value_or(Cli{});
}

TEST(ParseCliTest, NoArgumentsIsALintRunWithoutPaths) {
    const Cli cli = parse_ok({});
    EXPECT_FALSE(cli.command.has_value());
    EXPECT_THAT(cli.paths, IsEmpty());
    EXPECT_FALSE(cli.fix);
    EXPECT_FALSE(cli.module_line_limit.has_value());
}

TEST(ParseCliTest, ListOptionsSplitAtCommasAndAccumulate) {
    // Options, paths and the "=" form are mixed on purpose: an option given again must add to its
    // list, in command line order, wherever it stands among the paths.
    const Cli cli = parse_ok({"--select", "KELF01,KELF02", "src", "--select", "KELN03", "--ignore=KELF01,KELF02",
                              "--ignore", "KELN", "--extend-select", "KELT", "--exclude", "a/**,{b,c}", "--fix",
                              "--", "-x.py"});
    EXPECT_THAT(cli.select, ElementsAre("KELF01", "KELF02", "KELN03"));
    EXPECT_THAT(cli.ignore, ElementsAre("KELF01", "KELF02", "KELN"));
    EXPECT_THAT(cli.extend_select, ElementsAre("KELT"));
    EXPECT_THAT(cli.exclude, ElementsAre("a/**", "{b", "c}"));
    // After "--" a word starting with a dash is a path, which is how "-x.py" gets here without
    // being taken for an option.
    EXPECT_THAT(cli.paths, ElementsAre("src", "-x.py"));
    EXPECT_TRUE(cli.fix);
    // White space around a piece is trimmed and empty pieces are dropped:
    // an empty selector would match every code.
    EXPECT_THAT(parse_ok({"--select", " kelf01 ,,"}).select, ElementsAre("kelf01"));
    // Trimming covers tabs as well as spaces, and the pieces stay in the order given: KELN03 comes
    // before KELF01 because the list is not sorted.
    EXPECT_THAT(parse_ok({"--select", "KELN03, KELF01", "--ignore", "KELD01,", "--exclude", ",\tbuild/** ,"}),
                AllOf(Field(&Cli::select, ElementsAre("KELN03", "KELF01")), Field(&Cli::ignore, ElementsAre("KELD01")),
                      Field(&Cli::exclude, ElementsAre("build/**"))));
    // A value made only of separators and blanks leaves the list empty; " , " splits into two
    // blank pieces and both are dropped.
    EXPECT_THAT(parse_ok({"--extend-select", " , "}).extend_select, IsEmpty());
}

TEST(ParseCliTest, AnOptionGivenWithNothingInItAddsNothing) {
    // An empty selector would match every code, so an empty value must not
    // become one: it is the same as not giving the option.
    const Cli cli = parse_ok({"--select", "", "--extend-select=", "--ignore", "", "--exclude=", "--select", "KELF01"});
    // The empty first value does not block the later one, and it leaves no empty entry in front of
    // KELF01.
    EXPECT_THAT(cli.select, ElementsAre("KELF01"));
    EXPECT_THAT(cli.extend_select, IsEmpty());
    EXPECT_THAT(cli.ignore, IsEmpty());
    EXPECT_THAT(cli.exclude, IsEmpty());
}

TEST(ParseCliTest, LimitsAcceptUnsignedDecimalsOnly) {
    // Pairs an option value with the limit it must give; nullopt means the value is refused. The
    // largest accepted value is 2^64 - 1, and one more must be an error rather than wrap round to
    // 0. One leading plus and leading zeros are allowed.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"300", 300},
        {"+300", 300},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"-1", std::nullopt},
        {"3.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const char* option : {"--module-line-limit", "--test-module-line-limit"}) {
        for (const auto& [value, expected] : cases) {
            const std::string joined = std::string(option) + " " + value;
            const Parsed parsed = parse({option, value});
            // Tests whether a limit is expected, not whether it is nonzero, so the "0" case takes
            // this branch and must give a limit of 0 rather than no limit.
            if (expected) {
                ASSERT_TRUE(parsed.outcome.cli.has_value()) << joined << parsed.err;
                const Cli& cli = *parsed.outcome.cli;
                // The character after the two dashes tells the options apart: 'm' for
                // --module-line-limit, 't' for --test-module-line-limit. A new option in the loop
                // needs its own first letter and a branch here.
                const auto& limit = option[2] == 'm' ? cli.module_line_limit : cli.test_module_line_limit;
                EXPECT_EQ(limit, expected) << joined;
            } else {
                EXPECT_FALSE(parsed.outcome.cli.has_value()) << joined;
                EXPECT_EQ(parsed.outcome.exit_code, 2) << joined;
                EXPECT_THAT(parsed.err, HasSubstr(option)) << joined;
                // The message must quote the value as given. For the empty value that means ''
                // appears, so the user can see that it was empty.
                const std::string quoted = fmt::format("'{}'", value);
                EXPECT_THAT(parsed.err, HasSubstr(quoted)) << joined;
            }
        }
    }
    EXPECT_EQ(parse_ok({"--module-line-limit=+12"}).module_line_limit, 12u);
    // With "=" the negative number is refused just as when it is a separate word, and here the
    // whole phrase is pinned, option name first.
    const Parsed negative = parse({"--test-module-line-limit=-1"});
    EXPECT_EQ(negative.outcome.exit_code, 2);
    EXPECT_THAT(negative.err, HasSubstr("--test-module-line-limit: invalid value '-1'"));
}

TEST(ParseCliTest, UsageErrorsGoToStderrWithStatusTwo) {
    // Each list must be refused on its own. They cover a repeated flag or limit, a value given to
    // a flag, unknown options, missing values, and words that do not fit the docs and help
    // subcommands.
    const std::initializer_list<const char*> cases[] = {
        {"--fix", "--fix", "a.py"},
        {"--fix=false", "a.py"},
        {"--module-line-limit", "1", "--module-line-limit", "2"},
        {"-f", "a.py"},
        {"--bogus"},
        {"--select"},
        {"docs", "KELF01", "KELN01"},
        {"docs", "--fix"},
        {"help", "bogus"},
        // An option word is not a value: the value is missing.
        {"--select", "--fix", "a.py"},
        {"--ignore", "-x"},
        {"--exclude", "--", "a.py"},
        // Below `docs` the word help is its one code, so a second word is extra.
        {"docs", "KELF01", "help"},
    };
    for (const auto& args : cases) {
        const Parsed parsed = parse(args);
        EXPECT_FALSE(parsed.outcome.cli.has_value()) << *args.begin();
        EXPECT_EQ(parsed.outcome.exit_code, 2) << *args.begin();
        // Usage errors leave stdout empty, so output piped to another program never contains the
        // complaint.
        EXPECT_EQ(parsed.out, "") << *args.begin();
        EXPECT_THAT(parsed.err, HasSubstr("error: ")) << *args.begin();
    }
    EXPECT_THAT(parse({"--fix", "--fix"}).err, HasSubstr("'--fix' cannot be used multiple times"));
    EXPECT_THAT(parse({"--select", "--fix", "a.py"}).err, HasSubstr("--select"));
    // A value that merely starts with a dash is still taken in the "=" form.
    EXPECT_THAT(parse_ok({"--exclude=-x.py", "a.py"}).exclude, ElementsAre("-x.py"));
}

TEST(ParseCliTest, DocsKeepsItsCodesWhole) {
    // Unlike the values of --select, the word after docs is neither split at commas nor changed in
    // case; whoever reads codes has to do that.
    const Cli with_codes = parse_ok({"docs", "kelf01,KELN01"});
    ASSERT_TRUE(with_codes.command.has_value());
    EXPECT_EQ(with_codes.command->codes, "kelf01,KELN01");
    // The subcommand names are plain codes below `docs`.
    for (const char* word : {"help", "docs"}) {
        // Only the first word can choose the subcommand here, so "docs help" asks for a code named
        // help and does not print help text.
        const Cli named = parse_ok({"docs", word});
        ASSERT_TRUE(named.command.has_value()) << word;
        EXPECT_EQ(named.command->codes, word);
    }

    // After a path, a subcommand name is one more path.
    const Cli paths = parse_ok({"src", "docs", "--select", "docs", "help"});
    EXPECT_FALSE(paths.command.has_value());
    EXPECT_THAT(paths.paths, ElementsAre("src", "docs", "help"));
    EXPECT_THAT(paths.select, ElementsAre("docs"));

    // An option before the subcommand does not turn docs into a path, whereas "src" before it
    // does. With no word after docs, codes stays unset, which differs from an empty string.
    const Cli listing = parse_ok({"--fix", "docs"});
    ASSERT_TRUE(listing.command.has_value());
    EXPECT_FALSE(listing.command->codes.has_value());
}

TEST(ParseCliTest, HelpAndVersionGoToStdoutWithStatusZero) {
    const Parsed version = parse({"--version"});
    EXPECT_FALSE(version.outcome.cli.has_value());
    EXPECT_EQ(version.outcome.exit_code, 0);
    EXPECT_EQ(version.out, "kel " KEL_VERSION "\n");
    EXPECT_EQ(parse({"-V"}).out, "kel " KEL_VERSION "\n");

    // The first element spells out its type so that the loop's list type can be deduced; the other
    // braced lists then convert to it.
    for (const auto& args : {std::initializer_list<const char*>{"--help"}, {"-h"}, {"help"}}) {
        const Parsed help = parse(args);
        EXPECT_EQ(help.outcome.exit_code, 0);
        EXPECT_FALSE(help.outcome.cli.has_value());
        EXPECT_EQ(help.err, "");
        EXPECT_THAT(help.out, HasSubstr("Opinionated, agent-first Python linter."));
        EXPECT_THAT(help.out, HasSubstr("Files or directories to lint"));
        EXPECT_THAT(help.out, HasSubstr("--module-line-limit LINES"));
        EXPECT_THAT(help.out, HasSubstr("--exclude GLOB"));
        EXPECT_THAT(help.out, HasSubstr("--select CODES"));
        EXPECT_THAT(help.out,
                    HasSubstr("Comma-separated rule codes to lint, replacing any configured `select` (prefixes "
                              "like `KEL` and `ALL` work). Repeatable"));
    }
    // Both spellings must reach the help of the subcommand, not the general help, so the checks
    // look for text about rule codes.
    for (const auto& args : {std::initializer_list<const char*>{"docs", "--help"}, {"help", "docs"}}) {
        const Parsed help = parse(args);
        EXPECT_EQ(help.outcome.exit_code, 0);
        EXPECT_THAT(help.out, HasSubstr("Print the full documentation for one or more rule codes"));
        EXPECT_THAT(help.out, HasSubstr("Omit to list every documented code"));
    }
}

} // namespace
} // namespace kel

namespace kel {
namespace {

TEST(ParseCliTest, OutputAndRunOptionsReachTheCli) {
    // Sets every option to something other than its default, so a value that is parsed but not
    // stored shows up below.
    const Cli cli = parse_ok({"--output-format", "sarif", "--output-file", "out.sarif", "--statistics", "-q",
                              "--exit-zero", "--color=never", "--config", "ci/kel.toml", "--show-files",
                              "--show-settings", "src"});
    EXPECT_EQ(cli.output_format, "sarif");
    EXPECT_EQ(cli.output_file, "out.sarif");
    EXPECT_TRUE(cli.statistics);
    EXPECT_TRUE(cli.quiet);
    EXPECT_TRUE(cli.exit_zero);
    EXPECT_EQ(cli.color, ColorChoice::Never);
    EXPECT_EQ(cli.config_file, "ci/kel.toml");
    EXPECT_TRUE(cli.show_files);
    EXPECT_TRUE(cli.show_settings);
    const Cli defaults = parse_ok({"src"});
    EXPECT_EQ(defaults.output_format, "full");
    EXPECT_EQ(defaults.color, ColorChoice::Auto);
    // Three optionals are tested at once: the expression is false only if none of them holds a
    // value.
    EXPECT_FALSE(defaults.output_file || defaults.config_file || defaults.stdin_filename);
    // --diff needs --fix and --stdin-filename needs the path "-", so the accepted case has to give
    // all of them together.
    const Cli stdin_fix = parse_ok({"--fix", "--diff", "--stdin-filename", "pkg/a.py", "-"});
    EXPECT_TRUE(stdin_fix.diff);
    EXPECT_EQ(stdin_fix.stdin_filename, "pkg/a.py");
    EXPECT_THAT(stdin_fix.paths, ElementsAre("-"));
}

TEST(ParseCliTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
    // The message is a fragment of the expected error, not the whole text, and it also labels the
    // case when a check fails. In the last case --isolated is an option word, so --config is left
    // without its value.
    const struct {
        std::initializer_list<const char*> args;
        const char* message;
    } cases[] = {
        {{"--output-format", "xml", "."}, "xml not in {full,concise,json,json-lines,sarif,github,gitlab,junit}"},
        {{"--color", "sometimes", "."}, "sometimes not in"},
        {{"--diff", "."}, "the argument '--diff' requires '--fix'"},
        {{"--stdin-filename", "a.py", "."}, "the argument '--stdin-filename a.py' requires the path '-'"},
        {{"-", "a.py"}, "the path '-' (standard input) cannot be combined with other paths"},
        {{"--isolated", "--config", "k.toml", "."}, "'--isolated' cannot be used with '--config k.toml'"},
        {{"--output-file", "a", "--output-file", "b", "."}, "cannot be used multiple times"},
        {{"--config", "--isolated", "."}, "--config: 1 required PATH missing"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.args);
        EXPECT_FALSE(parsed.outcome.cli.has_value()) << c.message;
        EXPECT_EQ(parsed.outcome.exit_code, 2) << c.message;
        EXPECT_THAT(parsed.err, HasSubstr(c.message));
        EXPECT_EQ(parsed.out, "");
    }
}

} // namespace
} // namespace kel
