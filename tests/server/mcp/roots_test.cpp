/*
 * Checks how file URIs turn into local paths, which protocol version a requested one is answered
 * with, and how paths are confined to a set of root directories. The first two are plain tables of
 * input and expected answer. The root tests share a fixture that builds a real directory tree with
 * symlinks before each test and deletes it afterwards, because the answers depend on what is on
 * disk.
 */
#include "server/mcp/roots.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/mcp/server.h"

namespace kel::mcp {
namespace {

namespace fs = std::filesystem;

TEST(FileUri, LocalFilesOnly) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // A null path means the URI is refused. Escapes decode to raw bytes, so %C3%A9 becomes the two
    // UTF-8 bytes of é.
    const Case cases[] = {
        {"file:///home/a/b", "/home/a/b"},
        {"file:///a%20b/c%C3%A9", "/a b/c\xC3\xA9"},
        {"FILE:///x", "/x"},
        {"file://localhost/x/y", "/x/y"},
        {"file:///x?query#frag", "/x"},
        {"file://server/share", std::nullopt},
        {"https://example.com/x", std::nullopt},
        {"file:///bad%zz", std::nullopt},
        {"file:///cut%2", std::nullopt},
        {"file:///nul%00byte", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(path_of_file_uri(c.uri), c.path) << c.uri;
}

TEST(ProtocolVersion, ServedVersionsAnsweredAsAskedOthersWithTheNewest) {
    EXPECT_EQ(negotiate_version("2025-11-25"), "2025-11-25");
    EXPECT_EQ(negotiate_version("2025-06-18"), "2025-06-18");
    EXPECT_EQ(negotiate_version("2025-03-26"), "2025-03-26");
    // A well-formed version outside the served ones gets the same fallback as garbage.
    EXPECT_EQ(negotiate_version("2024-11-05"), "2025-11-25");
    EXPECT_EQ(negotiate_version("garbage"), "2025-11-25");
}

class RootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolved paths are compared with paths built on top_, so a symlink in the temp
        // directory's own path must be resolved first. The process id keeps parallel runs apart.
        top_ = fs::canonical(fs::temp_directory_path()) / ("kel-roots-" + std::to_string(::getpid()));
        fs::remove_all(top_);
        fs::create_directories(top_ / "root/pkg");
        // Shares the prefix "root" with the real root, so a plain string prefix check would
        // wrongly accept it.
        fs::create_directories(top_ / "rootlike");
        fs::create_directories(top_ / "outside");
        std::ofstream(top_ / "root/pkg/a.py") << "x1 = 1\n";
        std::ofstream(top_ / "outside/s.py") << "x1 = 1\n";
        // This link lies inside the root by name but leads out of it; in.py is the counterpart
        // whose target stays inside.
        fs::create_symlink(top_ / "outside/s.py", top_ / "root/out.py");
        fs::create_symlink(top_ / "root/pkg/a.py", top_ / "root/in.py");
        roots_.set({top_ / "root", top_ / "missing"});
    }
    void TearDown() override { fs::remove_all(top_); }

    fs::path top_;
    Roots roots_;
};

TEST_F(RootsTest, ResolvesInsideAndRefusesOutside) {
    ASSERT_EQ(roots_.directories().size(), 1u); // the missing root is left out
    auto inside = roots_.resolve("pkg/../pkg/a.py");
    ASSERT_TRUE(inside) << inside.error().message();
    EXPECT_EQ(inside->resolved, top_ / "root/pkg/a.py");
    EXPECT_EQ(inside->shown, "pkg/a.py");
    auto through_link = roots_.resolve("in.py");
    ASSERT_TRUE(through_link);
    EXPECT_EQ(through_link->resolved, top_ / "root/pkg/a.py");

    for (const std::string& path : std::vector<std::string>{"out.py", "../outside/s.py", (top_ / "outside/s.py").string(),
                                   (top_ / "rootlike").string(), std::string("/")}) {
        auto refused = roots_.resolve(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_NE(refused.error().message().find("outside the roots"), std::string::npos) << refused.error().message();
    }
    EXPECT_FALSE(roots_.resolve("no-such.py"));
    EXPECT_FALSE(roots_.resolve(""));
}

TEST_F(RootsTest, NoRootsRefuseEverything) {
    Roots none;
    none.set({});
    // The file exists, so only the lack of roots can cause the refusal.
    auto refused = none.resolve((top_ / "root/pkg/a.py").string());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("there are none"), std::string::npos);
}

} // namespace
} // namespace kel::mcp
