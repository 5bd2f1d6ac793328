/*
 * Runs lint, fix and docs commands through run() on real files in a temporary directory, and
 * checks the exit status, both output streams and the file contents left behind. A marker-word
 * front end takes the place of a parser, so expected findings can be read off the text a test
 * writes. A test fills a TempDir, enters it with ScopedCwd and builds a Cli; run_with passes that
 * to run() with a Language and returns what CapturedOutput collected. ScopedCwd is declared after
 * TempDir, so it is destroyed first and the process leaves the directory before its removal.
 */
#include "core/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "core/config.h"
#include "support.h"

namespace kel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::read_file;
using testing_support::ScopedCwd;
using testing_support::TempDir;

// A stand-in front end: each line holding "BAD" is a KELD04 finding at the
// word, each line holding "OFF" a KELD01 finding (not on by default), and a
// text starting with "SYNTAX" does not parse and one starting with "OOM"
// exhausts memory. Fixing appends a marker line, and exhausts memory on a
// text holding "FIXOOM"; a text holding "SAME" fixes to itself. Only
// KELD04 is fixable.
// Ignores which rules are enabled: the run still keeps only the enabled codes.
CheckResult fake_check(std::string_view path, std::string_view text, const Config&, CheckState*, std::span<const bool>) {
    // The 0 and 6 come back in the message as `byte range 0..6`, the six letters of the marker
    // word.
    if (text.starts_with("SYNTAX")) return SourceError{"Expected an expression", 0, 6, 1, 1, 1, 7};
    if (text.starts_with("OOM")) throw std::bad_alloc();
    Violations findings;
    std::size_t line = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends where the text ends; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line_text = text.substr(start, end - start);
        // BAD is looked up before OFF, so `OFF BAD` yields the finding at column 5 before the one
        // at column 1. Only the first occurrence of a word counts, so a line gives at most two
        // findings.
        for (const auto& [word, code, message] :
             {std::tuple{"BAD", "KELD04", "Tuple returned"}, std::tuple{"OFF", "KELD01", "Bare class"}}) {
            if (const std::size_t column = line_text.find(word); column != std::string_view::npos) {
                Violation violation;
                violation.path = path;
                violation.code = code;
                violation.message = message;
                violation.line = line;
                // find gives a zero-based byte offset while the report counts from one: in `return
                // BAD` the word is at offset 7 and is reported at column 8.
                violation.column = column + 1;
                findings.push_back(std::move(violation));
            }
        }
        ++line;
        start = end + 1;
    }
    return findings;
}

// The findings are ignored; the marker words alone decide the outcome. BAD itself stays in the
// result, so a fixed file is told apart by its added last line. A nullopt makes run() report that
// the fix would change the program and leave the file alone.
std::optional<std::string> fake_fix(std::string_view text, const Violations&) {
    if (text.find("FIXOOM") != std::string_view::npos) throw std::bad_alloc();
    if (text.find("UNSAFE") != std::string_view::npos) return std::nullopt;
    if (text.find("SAME") != std::string_view::npos) return std::string(text);
    // No newline is put before the marker, so a text ending in `BAD` without one ends in `BAD#
    // fixed`.
    return std::string(text) + "# fixed\n";
}

// The expected strings in the tests draw on these members by position. `docs` with a code prints
// the second, the report puts the third after `Fix:` with a full stop added and the fourth in its
// Rule column, and the docs listing shows the fourth and fifth. KELD01 leaves out the trailing
// members, which keep their defaults.
const RuleInfo kRules[] = {
    {"KELD01", "# KELD01 - Bare class\n", "Declare the shape", "A bare class.", "Shape matters."},
    {"KELD04", "# KELD04 - No tuple returns\n", "Return a named type", "A tuple return.", "Names matter.",
     "No tuple returns", true, true},
};
// A directory search picks up only this extension, so a directory holding just a readme.txt gives
// nothing to lint.
constexpr std::string_view kExtensions[] = {"py"};
// These apply when nothing is selected by configuration or command line; tests that want KELD01 as
// well select the prefix `KELD`.
constexpr std::string_view kDefaults[] = {"KELD04"};

const Language kLanguage{kExtensions, kRules, kDefaults, fake_check, fake_fix};

// The same front end handing each code's findings on in a list of its own,
// an empty list between them, with an index of the text's lines.
CheckResult fake_check_in_lists(std::string_view path, std::string_view text, const Config& config,
                                CheckState* state, std::span<const bool> enabled) {
    CheckResult result = fake_check(path, text, config, state, enabled);
    auto* single = std::get_if<CheckedFile>(&result);
    // A SourceError has no findings to split and is passed on as it is.
    if (single == nullptr) return result;
    CheckedFile lists;
    // Index 0 takes KELD04 and index 2 the rest. Index 1 stays empty, so run() has to step over a
    // list with nothing in it.
    lists.finding_lists.resize(3);
    for (Violation& violation : single->finding_lists.front()) {
        lists.finding_lists[violation.code == "KELD04" ? 0 : 2].push_back(std::move(violation));
    }
    lists.line_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lists.line_starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return lists;
}

const Language kListLanguage{kExtensions, kRules, kDefaults, fake_check_in_lists, fake_fix};

// Joins the pieces of each stream in order of arrival. Writes to standard output are counted too,
// because the joined text cannot show whether a report came in one piece or in several.
struct CapturedOutput final : RunOutput {
    void out(std::string_view text) override {
        stdout_text += text;
        ++stdout_writes;
    }
    void err(std::string_view text) override { stderr_text += text; }
    std::string stdout_text;
    std::string stderr_text;
    int stdout_writes = 0;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
    int out_writes;
};

// Each call has its own CapturedOutput, so the texts and the write count cover that run alone and
// a test can call this repeatedly without resetting anything.
RunResult run_with(const Cli& cli, const Language& language = kLanguage) {
    CapturedOutput output;
    const int status = run(cli, language, output);
    return RunResult{status, output.stdout_text, output.stderr_text, output.stdout_writes};
}

Cli lint(std::vector<std::string> paths) {
    Cli cli;
    cli.paths = std::move(paths);
    return cli;
}

Cli fix(std::vector<std::string> paths) {
    Cli cli = lint(std::move(paths));
    cli.fix = true;
    return cli;
}

// The tail of a report, after its `Found N violations` line; the leading newline makes the blank
// line between the two.
constexpr std::string_view kClosing =
    "\n"
    "Fix the underlying issue where you can - a violation is a symptom, and suppressing it leaves the cause in "
    "place. When a\n"
    "violation is genuinely intended, silence that one line with a trailing `# nokel: KEL0XX` comment.\n";

TEST(RunTest, WithoutPathsAsksForOne) {
    TempDir dir;
    dir.write(".kel.toml", "broken =");  // never read
    ScopedCwd cwd(dir.path());
    // With no path and no command the run must stop before loading the configuration, since the
    // broken file in this directory would otherwise change the message.
    const RunResult result = run_with(Cli{});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: provide a path to lint, or run `kel docs` to see the rules\n");
}

TEST(RunTest, DocsIgnoresPathsAndFix) {
    Cli cli = fix({"missing_dir"});
    // The codes are split at the comma and matched without regard to case. One unknown code makes
    // the status 1, yet the known rule is still printed. The missing path draws no message,
    // because a command takes precedence over linting.
    cli.command = Command{std::string("keld04,KELX01")};
    const RunResult result = run_with(cli);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "# KELD04 - No tuple returns\n\n");
    EXPECT_EQ(result.err, "error: no rule documented for `KELX01`\n");

    // A Command without codes asks for the rule listing instead of single rules.
    cli.command = Command{};
    const RunResult listing = run_with(cli);
    EXPECT_EQ(listing.status, 0);
    EXPECT_THAT(listing.out, StartsWith("KELD01  A bare class.\n        Why: Shape matters.\n\n"));
}

TEST(RunTest, LintReportsKeptFindingsAndWarnsPerFile) {
    TempDir dir;
    dir.write("src/a.py", "x = 1\nreturn BAD\n");
    dir.write("src/b.py", "SYNTAX error\n");
    dir.write("src/c.py", "clean\nOFF by default\n");
    dir.write("src/d.py", "bad \xFF byte\n");
    ::mkfifo((dir / "src/fifo.py").c_str(), 0644);
    ScopedCwd cwd(dir.path());

    // src/a.py is reached through src and again by name and is linted both times, so its one
    // finding counts as 2. Messages follow path order rather than argument order: the missing
    // paths are given after src but reported before the files in it.
    const RunResult result = run_with(lint({"src", "missing.py", "missing_dir", "src/a.py"}));
    EXPECT_EQ(result.status, 1);
    // The FIFO has the right extension and must be turned down by its type: a plain blocking open
    // for reading would wait for a writer that never comes, and the test would hang.
    EXPECT_EQ(result.err,
              "failed to read missing.py: No such file or directory (os error 2)\n"
              "failed to read missing_dir: No such file or directory (os error 2)\n"
              "skipping src/b.py: Expected an expression at byte range 0..6\n"
              "failed to read src/d.py: stream did not contain valid UTF-8\n"
              "failed to read src/fifo.py: not a regular file\n");
    EXPECT_EQ(result.out_writes, 1);
    // The caret stands under the finding: four spaces of indent plus column 8 less one make 11
    // spaces. src/c.py does not appear because KELD01 is not on by default.
    EXPECT_EQ(result.out, std::string("Run `kel docs KELD04` for full rule reasoning, or fetch each individually.\n"
                                      "\n"
                                      "  Code    Count  Rule\n"
                                      "  KELD04      2  A tuple return.\n"
                                      "  Total       2\n"
                                      "\n"
                                      "KELD04 - Tuple returned\n"
                                      "  Fix: Return a named type.\n"
                                      "  src/a.py:2:8\n"
                                      "    return BAD\n"
                                      "           ^\n"
                                      "  src/a.py:2:8\n"
                                      "    return BAD\n"
                                      "           ^\n"
                                      "\n"
                                      "Found 2 violations\n") +
                              std::string(kClosing));
}

// A report too long for one piece reaches the output in several, joined
// in order.
TEST(RunTest, ALongReportArrivesInPiecesThatJoinToIt) {
    TempDir dir;
    std::string text;
    std::string shown;
    // Each finding adds 34 bytes plus the digits of its line number, about 1.16 million bytes in
    // all, which outgrows a single write. Here the caret follows 8 spaces: 4 of indent plus column
    // 5 less one.
    for (std::size_t line = 1; line <= 30000; ++line) {
        text += "x = BAD\n";
        shown += "  big.py:" + std::to_string(line) + ":5\n    x = BAD\n        ^\n";
    }
    dir.write("big.py", text);
    ScopedCwd cwd(dir.path());

    const RunResult result = run_with(lint({"big.py"}));
    EXPECT_EQ(result.status, 1);
    // The number of pieces is left open; only the text they join to is fixed.
    EXPECT_GT(result.out_writes, 1);
    EXPECT_EQ(result.out, "Run `kel docs KELD04` for full rule reasoning, or fetch each individually.\n"
                          "\n"
                          "  Code    Count  Rule\n"
                          "  KELD04  30000  A tuple return.\n"
                          "  Total   30000\n"
                          "\n"
                          "KELD04 - Tuple returned\n"
                          "  Fix: Return a named type.\n" +
                              shown + "\nFound 30000 violations\n" + std::string(kClosing));
}

// A file that was not linted fails the run, also when nothing was found.
TEST(RunTest, FailuresAloneFailTheRun) {
    TempDir dir;
    dir.write("a.py", "SYNTAX\n");
    dir.write("b.py", "OFF\n");
    dir.write("empty/readme.txt", "");
    ScopedCwd cwd(dir.path());
    // b.py has only a finding that is off by default and `empty` holds no .py file, so the status
    // of 1 comes from a.py and gone.py alone. With no finding kept, standard output stays empty,
    // without even the closing advice.
    const RunResult result = run_with(lint({"a.py", "b.py", "empty", "gone.py"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "skipping a.py: Expected an expression at byte range 0..6\n"
              "failed to read gone.py: No such file or directory (os error 2)\n");
}

// A file that exhausts memory is named and skipped; the others are still
// linted or fixed, and the run fails.
TEST(RunTest, AFileThatExhaustsMemoryIsSkippedAndFailsTheRun) {
    TempDir dir;
    dir.write("a.py", "OOM\n");
    dir.write("b.py", "x = BAD\n");
    dir.write("c.py", "BAD FIXOOM\n");
    ScopedCwd cwd(dir.path());
    const RunResult linted = run_with(lint({"a.py", "b.py"}));
    EXPECT_EQ(linted.status, 1);
    EXPECT_EQ(linted.err, "failed to check a.py: out of memory\n");
    EXPECT_THAT(linted.out, HasSubstr("  b.py:1:5\n    x = BAD\n"));

    // a.py runs out of memory in the check and c.py in the fixer, but both get the same message.
    // Files are taken in path order, so b.py is fixed between the two failures.
    const RunResult fixed = run_with(fix({"a.py", "c.py", "b.py"}));
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(fixed.err, "failed to check a.py: out of memory\nfailed to check c.py: out of memory\n");
    EXPECT_EQ(fixed.out, "Fixed 1 violations in 1 files\n");
    EXPECT_EQ(read_file(dir / "b.py"), "x = BAD\n# fixed\n");
    EXPECT_EQ(read_file(dir / "c.py"), "BAD FIXOOM\n");
}

TEST(RunTest, ConfigurationSelectsExcludesAndIgnoresPerFile) {
    TempDir dir;
    dir.write(".kel.toml",
              "select = [\"KELD\"]\n"
              "exclude = [\"gen/**\"]\n"
              "per-file-ignores = { \"tests/**\" = [\"KELD04\"] }\n");
    dir.write("gen/x.py", "BAD\n");
    dir.write("tests/t.py", "BAD OFF\n");
    dir.write("a.py", "OFF\n");
    dir.write("sub/a.py", "BAD\n");
    ScopedCwd cwd(dir.path());

    // The absolute path names the same a.py that `.` reaches, so the exclusion has to hold for
    // both spellings. It also covers sub/a.py, as a bare name matches at any depth.
    Cli cli = lint({".", dir / "a.py"});
    cli.exclude = {"a.py"};
    cli.ignore = {"KELD01"};
    // Nothing is left to report: the exclusions remove gen/x.py and both a.py files,
    // per-file-ignores takes KELD04 from tests/t.py, and the command line takes its KELD01.
    EXPECT_EQ(run_with(cli).status, 0);

    cli.ignore.clear();
    const RunResult result = run_with(cli);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    // gen/ and every a.py are excluded; tests/ keeps only KELD01.
    EXPECT_THAT(result.out, HasSubstr("  Total       1\n"));
    // OFF is at offset 4 of `BAD OFF`, hence column 5. The path keeps the `./` it was found under.
    EXPECT_THAT(result.out, HasSubstr("  ./tests/t.py:1:5\n"));

    // Matching never resolves "..", so a path that climbs out of a
    // directory is not below the glob's base.
    Cli climbing = lint({"sub/../gen/x.py"});
    EXPECT_THAT(run_with(climbing).out, HasSubstr("  sub/../gen/x.py:1:1\n"));
}

// Findings handed on in several lists are selected, reported and fixed as
// the same findings in one list.
TEST(RunTest, FindingsInSeveralListsActAsOneList) {
    TempDir dir;
    dir.write(".kel.toml",
              "select = [\"KELD\"]\n"
              "per-file-ignores = { \"tests/**\" = [\"KELD04\"], \"a.py\" = [\"KELD01\"] }\n");
    // The line ending in CRLF and the last line without a newline test the line index: the report
    // built with it must equal the one built without it, byte for byte.
    dir.write("a.py", "OFF BAD\nBAD\r\nx OFF\nBAD");
    dir.write("tests/t.py", "BAD OFF\nBAD\n");
    dir.write("tests/u.py", "BAD\n");
    ScopedCwd cwd(dir.path());

    const RunResult one_list = run_with(lint({"."}));
    // Three BAD in a.py, where KELD01 is ignored, plus one OFF in tests/t.py, where KELD04 is
    // ignored; tests/u.py adds nothing.
    EXPECT_THAT(one_list.out, HasSubstr("  Total       4\n"));
    const RunResult lists = run_with(lint({"."}), kListLanguage);
    EXPECT_EQ(lists.status, one_list.status);
    EXPECT_EQ(lists.out, one_list.out);
    EXPECT_EQ(lists.err, one_list.err);

    // tests/t.py keeps only a finding of a rule without a fix: untouched.
    const RunResult fixed = run_with(fix({"."}), kListLanguage);
    EXPECT_EQ(fixed.out, "Fixed 3 violations in 1 files\n");
    EXPECT_EQ(read_file(dir / "a.py"), "OFF BAD\nBAD\r\nx OFF\nBAD# fixed\n");
    EXPECT_EQ(read_file(dir / "tests/t.py"), "BAD OFF\nBAD\n");
    EXPECT_EQ(read_file(dir / "tests/u.py"), "BAD\n");
}

// The summary counts the fixable findings of the files written. A file
// whose findings have no fix is not handed to the fixer, and one the fixer
// gives back unchanged is not written: both keep their modification time.
TEST(RunTest, FixWritesAndCountsOnlyWhatTheFixerChanges) {
    TempDir dir;
    dir.write("a.py", "BAD\nOFF\nBAD\n");
    dir.write("b.py", "OFF");
    dir.write("c.py", "BAD SAME\n");
    ScopedCwd cwd(dir.path());
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    // A write would set the modification time to the present, so a fixed old time exposes even a
    // rewrite with equal content. The relative names resolve in the directory entered just above.
    for (const char* name : {"b.py", "c.py"}) ASSERT_EQ(::utimensat(AT_FDCWD, name, old_times, 0), 0);

    Cli cli = fix({"."});
    // Without this, KELD01 would be off and the finding in b.py would be dropped before the
    // question of a fix came up.
    cli.select = {"KELD"};
    const RunResult result = run_with(cli);
    // Findings that remain do not fail a fix run: the OFF in a.py is neither counted nor reported,
    // and the status is still 0.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Fixed 2 violations in 1 files\n");
    EXPECT_EQ(read_file(dir / "a.py"), "BAD\nOFF\nBAD\n# fixed\n");
    EXPECT_EQ(read_file(dir / "b.py"), "OFF");
    EXPECT_EQ(read_file(dir / "c.py"), "BAD SAME\n");
    for (const char* name : {"b.py", "c.py"}) {
        struct stat info;
        ASSERT_EQ(::stat(name, &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << name;
    }
}

TEST(RunTest, DiscoveryErrorComesBeforeConfigurationError) {
    // mkdtemp creates the directory with mode 0700, so it has to be opened to others before a
    // child process under another user can enter it.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    dir.write("kel.toml", "nonsense = 1\n");
    dir.write("locked/x.py", "");
    ::chmod((dir / "locked").c_str(), 0);
    ScopedCwd cwd(dir.path());
    // The body may run in a forked child, where a failed EXPECT would not reach this process. The
    // outcome therefore travels as a number: 0 for success, 1 for a wrong status or output, 2 for
    // a wrong message.
    const int result = testing_support::run_unprivileged([] {
        const RunResult run_result = run_with(lint({"locked"}));
        if (run_result.status != 1 || !run_result.out.empty()) return 1;
        return run_result.err == "reading directory locked: Permission denied (os error 13)\n" ? 0 : 2;
    });
    EXPECT_EQ(result, 0);

    ::chmod((dir / "locked").c_str(), 0755);
    // With the directory readable again, the same command gets as far as the configuration and
    // fails there.
    const RunResult config_error = run_with(lint({"locked"}));
    EXPECT_EQ(config_error.status, 1);
    // The message gives the absolute path of the file, which matches because TempDir keeps its
    // path in canonical form.
    EXPECT_EQ(config_error.err, "parsing " + (dir / "kel.toml") +
                                    ": TOML parse error at line 1, column 1: unknown field `nonsense`, expected one "
                                    "of `select`, `ignore`, `exclude`, `per-file-ignores`, `action-verbs`, "
                                    "`module-line-limit`, `test-module-line-limit`\n");

    // An empty file is valid configuration, which leaves the bad glob as the only error.
    dir.write("kel.toml", "");
    Cli bad_glob = lint({"locked"});
    bad_glob.exclude = {"{"};
    EXPECT_EQ(run_with(bad_glob).err, "invalid glob pattern \"{\": unclosed alternate group; missing '}'\n");
}

TEST(RunTest, FixRewritesFilesWithSelectedFindings) {
    TempDir dir;
    dir.write("a.py", "BAD\nBAD\n");
    dir.write("b.py", "OFF\n");
    dir.write("c.py", "SYNTAX\n");
    ::chmod((dir / "a.py").c_str(), 0640);
    ScopedCwd cwd(dir.path());

    // c.py does not parse, which makes the status 1 but does not keep a.py from being fixed.
    const RunResult result = run_with(fix({"."}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Fixed 2 violations in 1 files\n");
    EXPECT_EQ(result.err, "skipping ./c.py: Expected an expression at byte range 0..6\n");
    EXPECT_EQ(read_file(dir / "a.py"), "BAD\nBAD\n# fixed\n");
    EXPECT_EQ(read_file(dir / "b.py"), "OFF\n");
    struct stat info;
    ASSERT_EQ(::stat((dir / "a.py").c_str(), &info), 0);
    // The rewritten file keeps its mode. 0640 differs from the 0644 that a new file gets under the
    // common umask of 022, so a lost mode would show.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);

    // Created only after the entries were counted, as it would make them four.
    std::filesystem::create_directory(dir / "empty");
    // A fix run with nothing to do still prints its summary, where a lint run without findings
    // prints nothing.
    const RunResult nothing = run_with(fix({"empty"}));
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "Fixed 0 violations in 0 files\n");
    const RunResult missing = run_with(fix({"missing_dir"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Fixed 0 violations in 0 files\n");
    EXPECT_EQ(missing.err, "failed to read missing_dir: No such file or directory (os error 2)\n");
}

// Files are read one after another into the same storage: a short file
// after longer ones is fixed from its own text alone.
TEST(RunTest, FixWritesEachFileFromItsOwnText) {
    TempDir dir;
    // In path order the files hold 3005, 5008 and 4 bytes. If the length of an earlier text
    // carried over, c.py would be written with leftover characters after its BAD line.
    dir.write("a.py", "BAD\n" + std::string(3000, '#') + "\n");
    dir.write("b.py", "SYNTAX " + std::string(5000, 'x') + "\n");
    dir.write("c.py", "BAD\n");
    ScopedCwd cwd(dir.path());

    const RunResult result = run_with(fix({"."}));
    EXPECT_EQ(result.out, "Fixed 2 violations in 2 files\n");
    EXPECT_EQ(read_file(dir / "a.py"), "BAD\n" + std::string(3000, '#') + "\n# fixed\n");
    EXPECT_EQ(read_file(dir / "c.py"), "BAD\n# fixed\n");
}

TEST(RunTest, FixStopsAtTheFirstFileItMayNotWrite) {
    TempDir dir;
    dir.write("a.py", "BAD\n");
    dir.write("b.py", "BAD\n");
    dir.write("c.py", "BAD\n");
    ::chmod((dir / "b.py").c_str(), 0444);
    ScopedCwd cwd(dir.path());

    // The paths are given in reverse, yet a.py is written and c.py is not reached, because files
    // are handled in path order. The failed write ends the run and drops the summary, although
    // a.py has already changed.
    const RunResult result = run_with(fix({"c.py", "b.py", "a.py"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "failed to write b.py: Permission denied (os error 13)\n");
    EXPECT_EQ(read_file(dir / "a.py"), "BAD\n# fixed\n");
    EXPECT_EQ(read_file(dir / "b.py"), "BAD\n");
    EXPECT_EQ(read_file(dir / "c.py"), "BAD\n");
}

TEST(RunTest, FixLeavesAFileWhoseFixWouldChangeTheProgram) {
    TempDir dir;
    dir.write("a.py", "BAD\n");
    dir.write("b.py", "BAD UNSAFE\n");
    dir.write("c.py", "BAD\n");
    ScopedCwd cwd(dir.path());

    // UNSAFE makes the fixer return nullopt. Unlike a failed write, this passes over just the one
    // file: c.py comes later and is still fixed, and the summary is printed.
    const RunResult result = run_with(fix({"."}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Fixed 2 violations in 2 files\n");
    EXPECT_EQ(result.err, "failed to fix ./b.py: the fix would change the program\n");
    EXPECT_EQ(read_file(dir / "a.py"), "BAD\n# fixed\n");
    EXPECT_EQ(read_file(dir / "b.py"), "BAD UNSAFE\n");
    EXPECT_EQ(read_file(dir / "c.py"), "BAD\n# fixed\n");
}

TEST(RunTest, FixWritesThroughSymbolicLinks) {
    TempDir dir;
    dir.write("real/target.py", "BAD\n");
    std::filesystem::create_symlink("real/target.py", dir / "link.py");
    ScopedCwd cwd(dir.path());

    const RunResult result = run_with(fix({"link.py"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Fixed 1 violations in 1 files\n");
    // Renaming a new file over the given path would turn the link into a regular file; the new
    // text has to reach the target instead.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.py"));
    EXPECT_EQ(read_file(dir / "real/target.py"), "BAD\n# fixed\n");
}

TEST(RunTest, FixInAReadOnlyDirectoryRefusesAndLeavesTheFileUntouched) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The file is made writable for everybody and only its directory is closed to writing, so the
    // refusal comes from the directory. That mode is set after the file is written, since an
    // ordinary user could not create the file afterwards.
    const std::string file = dir.write("ro/a.py", "BAD\n");
    ::chmod(file.c_str(), 0666);
    ::chmod((dir / "ro").c_str(), 0555);
    ScopedCwd cwd(dir.path());
    const int result = testing_support::run_unprivileged([] {
        const RunResult run_result = run_with(fix({"ro/a.py"}));
        return run_result.status == 1 && run_result.out.empty() &&
                       run_result.err == "failed to write ro/a.py: Permission denied (os error 13)\n"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    // A child process works on the same file system, so the file can be checked from here
    // whichever way the body ran.
    EXPECT_EQ(read_file(file), "BAD\n");
}

} // namespace
} // namespace kel
