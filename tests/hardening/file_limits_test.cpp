// The size limit of the source reader at its boundary, for files whose
// size is known up front and for files that report none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "harness.h"

namespace kel::hardening {
namespace {

TEST(HostileFileLimits, SizeLimitHoldsAtItsBoundary) {
    TempDir dir;
    const std::string file = dir.write("a.py", std::string(100, 'x'));
    const auto at_limit = read_text_file(file, 100);
    ASSERT_TRUE(at_limit.has_value());
    EXPECT_EQ(at_limit->size(), 100u);
    const auto over = read_text_file(file, 99);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "file too large");
    const std::string empty = dir.write("empty.py", "");
    EXPECT_TRUE(read_text_file(empty, 0).has_value());
}

// Files under /proc report a size of 0 and then deliver more: the limit
// still stops the read.
TEST(HostileFileLimits, FileLongerThanItsReportedSizeIsStillLimited) {
    const auto whole = read_text_file("/proc/self/status");
    if (!whole.has_value() || whole->size() < 64) GTEST_SKIP() << "no readable /proc/self/status here";
    const auto limited = read_text_file("/proc/self/status", 32);
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error().message(), "file too large");
}

// A source too big to check within the memory the process may have (40 MB
// of statements under a 512 MiB address space) is named and skipped; the
// other files are still linted, diffed or fixed, and a fix of standard
// input gives the text back as it came.
TEST(HostileMemory, FileThatExhaustsMemoryIsSkippedAndTheRunGoesOn) {
    if (sanitized()) GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
    TempDir dir;
    std::string dense;
    for (int i = 0; i < 10'000'000; ++i) dense += "x=1;";
    dense += '\n';
    const std::string big = dir.write("big.py", dense);
    const std::string small = dir.write("small.py", "if ready:\n    go()\nstop()\n");
    struct Case {
        std::vector<std::string> args;
        std::string stdin_path;
        std::string err;
        std::function<void(const std::string&)> check_out;
    };
    const std::vector<Case> cases = {
        {{"."}, "", "failed to check ./big.py: out of memory\n",
         [](const std::string& out) { EXPECT_NE(out.find("./small.py:3:1"), std::string::npos) << out.substr(0, 400); }},
        {{"--fix", "--diff", "."}, "", "failed to check ./big.py: out of memory\n",
         [](const std::string& out) {
             EXPECT_EQ(out, "--- a/small.py\n+++ b/small.py\n@@ -1,3 +1,4 @@\n if ready:\n     go()\n+\n stop()\n");
         }},
        {{"--fix", "-", "--stdin-filename", "big.py"}, big, "failed to check big.py: out of memory\n",
         [&](const std::string& out) { EXPECT_TRUE(out == dense) << out.size() << " bytes out"; }},
        {{"--fix", "."}, "", "failed to check ./big.py: out of memory\n",
         [](const std::string& out) { EXPECT_EQ(out, "Fixed 1 violations in 1 files\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        RunOptions options;
        options.cwd = dir.path();
        options.address_space_limit = rlim_t{512} << 20;
        options.stdin_path = c.stdin_path;
        const RunResult result = run_kel(c.args, options);
        ASSERT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        c.check_out(result.out);
    }
    EXPECT_EQ(read_file(small), "if ready:\n    go()\n\nstop()\n");
}

// Every offset into an accepted text, and a little past its end, fits the
// parser's 32-bit offsets.
static_assert(kMaxTextFileSize < 0xFFFFFFFFull - 16);

} // namespace
} // namespace kel::hardening
