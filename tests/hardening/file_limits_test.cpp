// The size limit of the source reader at its boundary, for files whose
// size is known up front and for files that report none.
#include <gtest/gtest.h>

#include <string>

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

// Every offset into an accepted text, and a little past its end, fits the
// parser's 32-bit offsets.
static_assert(kMaxTextFileSize < 0xFFFFFFFFull - 16);

} // namespace
} // namespace kel::hardening
