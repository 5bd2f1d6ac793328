// Files that change under a running kel, between discovery and read or
// between read and write. The run goes through the core's `run` with the
// Python front end, whose check entry is wrapped so that it can change the
// tree at an exact moment.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/config.h"
#include "core/run.h"
#include "harness.h"
#include "python/front_end.h"

namespace kel::hardening {
namespace {

// Both streams end up in plain strings, so a test can compare the exact text once the run is over.
class CapturedOutput final : public RunOutput {
public:
    void out(std::string_view text) override { out_ += text; }
    void err(std::string_view text) override { err_ += text; }
    std::string out_;
    std::string err_;
};

// What the wrapped check entry does before it checks `path`.
std::function<void(std::string_view path)> before_check;

// It stands in for the language's own check entry, so it must keep that signature. A plain
// function captures nothing, so it finds the test's hook in before_check.
CheckResult check_after_hook(std::string_view path, std::string_view text, const Config& config,
                             CheckState* state, std::span<const bool> enabled) {
    // By now the text of `path` is already in memory. A hook that acts on the file under check
    // therefore comes too late for its read but before its fix is written; one that acts on a
    // later file comes before that file's read.
    if (before_check) before_check(path);
    return py::python_language().check(path, text, config, state, enabled);
}

struct RunOutcome {
    int status;
    std::string out;
    std::string err;
};

// Runs over "." from inside `dir`, which is why hooks and messages see paths such as "./a.py". The
// working directory and before_check belong to the whole process, so two calls must not overlap.
RunOutcome run_in(const TempDir& dir, bool fix, std::function<void(std::string_view)> hook) {
    // Only this local copy gets the wrapped entry; check_after_hook still reaches the real one
    // through py::python_language().
    Language language = py::python_language();
    language.check = &check_after_hook;
    before_check = std::move(hook);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Cli cli;
    cli.paths = {"."};
    cli.fix = fix;
    CapturedOutput output;
    const int status = run(cli, language, output);
    std::filesystem::current_path(previous);
    // The hook refers to locals of the calling test, so it must not outlive this call.
    before_check = nullptr;
    return {status, output.out_, output.err_};
}

// Each broken file that gets checked leaves one "skipping" line, which shows how far a run came.
constexpr std::string_view kBroken = "(\n";
constexpr std::string_view kFixable = "if ready:\n    go()\nstop()\n";

// The hook fires during the check of a.py, when b.py is already listed but not yet read. The line
// for c.py shows that a failed read does not stop the run.
TEST(HostileRace, FileRemovedAfterDiscoveryIsAReadFailure) {
    TempDir dir;
    dir.write("a.py", kBroken);
    const std::string victim = dir.write("b.py", kBroken);
    dir.write("c.py", kBroken);
    const RunOutcome result = run_in(dir, false, [&](std::string_view path) {
        if (path == "./a.py") ::unlink(victim.c_str());
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "skipping ./a.py: '(' was never closed at byte range 0..1\n"
              "failed to read ./b.py: No such file or directory (os error 2)\n"
              "skipping ./c.py: '(' was never closed at byte range 0..1\n")
        << result.err;
}

// Opening a FIFO for reading normally blocks until a writer comes. None ever does here, and no
// deadline is set, so a run that waited would hang the test.
TEST(HostileRace, FileReplacedByAFifoAfterDiscoveryIsNotWaitedOn) {
    TempDir dir;
    dir.write("a.py", kBroken);
    const std::string victim = dir.write("b.py", kBroken);
    const RunOutcome result = run_in(dir, false, [&](std::string_view path) {
        if (path != "./a.py") return;
        ::unlink(victim.c_str());
        ::mkfifo(victim.c_str(), 0644);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("failed to read ./b.py: not a regular file\n"), std::string::npos) << result.err;
}

// Removed between its read and its write: the write fails, the run stops,
// and the file is not brought back.
TEST(HostileRace, FileRemovedBeforeItsFixIsWrittenIsNotRecreated) {
    TempDir dir;
    const std::string a = dir.write("a.py", kFixable);
    const std::string b = dir.write("b.py", kFixable);
    const RunOutcome result = run_in(dir, true, [&](std::string_view path) {
        if (path == "./a.py") ::unlink(a.c_str());
    });
    // An empty `out` means that no "Fixed" summary is printed for a stopped run.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "failed to write ./a.py: No such file or directory (os error 2)\n");
    EXPECT_FALSE(std::filesystem::exists(a));
    // b.py is fixable too, so its unchanged text shows that the run stopped at the failed write.
    EXPECT_EQ(read_file(b), kFixable);
    // One entry, b.py, is left: the failed write leaves no other file behind under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
}

TEST(HostileRace, FileReplacedByAFifoBeforeItsFixIsWrittenIsLeftAlone) {
    TempDir dir;
    const std::string a = dir.write("a.py", kFixable);
    const RunOutcome result = run_in(dir, true, [&](std::string_view path) {
        if (path != "./a.py") return;
        ::unlink(a.c_str());
        ::mkfifo(a.c_str(), 0644);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "failed to write ./a.py: not a regular file\n");
    struct stat info {};
    // lstat looks at the path without opening it, since opening the FIFO could block. The type
    // shows that no regular file was put in its place.
    ASSERT_EQ(::lstat(a.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
} // namespace kel::hardening
