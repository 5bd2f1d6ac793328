// Hostile file systems through the real binary: link cycles, special files
// where sources are expected, files that vanish, permissions, a full disk
// in fix mode, and configuration files of every wrong shape.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace kel::hardening {
namespace {

namespace fs = std::filesystem;

// A file that does not parse: every time the walk reaches it, kel prints
// one "skipping" line naming the path it was reached by.
constexpr std::string_view kBroken = "(\n";
// A file whose only finding is fixable: a statement right after a block.
constexpr std::string_view kFixable = "if ready:\n    go()\nstop()\n";
constexpr std::string_view kFixed = "if ready:\n    go()\n\nstop()\n";

std::vector<std::string> skipped_paths(const RunResult& result) {
    std::vector<std::string> paths;
    for (const std::string& line : lines_of(result.err)) {
        if (!line.starts_with("skipping ")) continue;
        paths.push_back(line.substr(9, line.find(": ") - 9));
    }
    return paths;
}

RunOptions in(const TempDir& dir) {
    RunOptions options;
    options.cwd = dir.path();
    return options;
}

// Entries of a directory, to see that a refused write leaves no temporary
// file behind.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostileTree, DirectoryLinkCyclesAreCut) {
    TempDir dir;
    dir.write("a/x.py", kBroken);
    dir.write("b/y.py", kBroken);
    fs::create_directory_symlink("..", dir / "a/up");      // back to the root
    fs::create_directory_symlink(".", dir / "a/self");     // to itself
    fs::create_directory_symlink("../b", dir / "a/to_b");  // b, whose link leads back to a
    fs::create_directory_symlink("../a", dir / "b/to_a");
    const RunResult result = run_kel({"."}, in(dir));
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    // Each file once per path that reaches it without entering a directory
    // already on the way.
    EXPECT_EQ(skipped_paths(result),
              (std::vector<std::string>{"./a/to_b/y.py", "./a/x.py", "./b/to_a/x.py", "./b/y.py"}));
}

TEST(HostileTree, LinkToADirectoryAlreadyWalkedIsWalkedAgain) {
    TempDir dir;
    dir.write("src/m.py", kBroken);
    fs::create_directory_symlink("src", dir / "alias");
    const RunResult result = run_kel({"."}, in(dir));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(skipped_paths(result), (std::vector<std::string>{"./alias/m.py", "./src/m.py"}));
}

// A tree of `levels` nested "dd" directories with a broken x.py at every
// level that `has_file` picks; paths pass PATH_MAX (4096) from level 2048.
void make_deep_tree(const TempDir& dir, int levels, const std::function<bool(int)>& has_file) {
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth <= levels; ++depth) {
        if (has_file(depth)) {
            const int file = ::openat(fd, "x.py", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::write(file, kBroken.data(), kBroken.size()), static_cast<ssize_t>(kBroken.size()));
            ::close(file);
        }
        if (depth == levels) break;
        ASSERT_EQ(::mkdirat(fd, "dd", 0755), 0);
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}

// A tree this deep cannot be removed by path: step down and back up.
void remove_deep_tree(const TempDir& dir, int levels) {
    const int here = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(here, 0);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    int depth = 0;
    while (depth < levels && ::chdir("dd") == 0) ++depth;
    for (; depth >= 0; --depth) {
        ::unlink("x.py");
        if (depth == 0 || ::chdir("..") != 0) break;
        ::rmdir("dd");
    }
    EXPECT_EQ(::fchdir(here), 0);
    ::close(here);
}

TEST(HostileTree, DirectoryNestedPastThePathLimitGivesAClearOutcome) {
    // The walk holds one open directory per level. Either it gets through
    // (files too deep to name fail to read one by one) or it stops with one
    // "reading directory" error; a source past the limit is never left out
    // in silence, so the run never passes, also when that source is the
    // only one.
    struct Case {
        const char* name;
        int levels;
        std::function<bool(int)> has_file;
    };
    const std::vector<Case> cases = {
        {"a source every 100 levels", 1500, [](int depth) { return depth % 100 == 0; }},
        {"one source, past the limit", 2500, [](int depth) { return depth == 2500; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_deep_tree(dir, c.levels, c.has_file);
        const RunResult result = run_kel({"."}, in(dir));
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        for (const std::string& line : lines_of(result.err)) {
            EXPECT_TRUE(line.starts_with("skipping ./") || line.starts_with("failed to read ./") ||
                        line.starts_with("reading directory ./"))
                << line.substr(0, 200);
        }
        EXPECT_FALSE(result.err.empty());
        remove_deep_tree(dir, c.levels);
    }
}

// A FIFO, a socket and devices named like sources: never opened for
// reading, never waited on.
TEST(HostileTree, SpecialFilesNamedLikeSourcesAreNotRead) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "socket.py";
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Devices: an endless one and a terminal. Creating device nodes needs
    // privileges; without them, links to the system's nodes stand in.
    const bool made_devices = ::mknod((dir / "zero.py").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0 &&
                              ::mknod((dir / "tty.py").c_str(), S_IFCHR | 0644, makedev(5, 0)) == 0;
    if (!made_devices) {
        fs::remove(dir / "zero.py");
        fs::create_symlink("/dev/zero", dir / "zero.py");
        fs::create_symlink("/dev/tty", dir / "tty.py");
    }
    dir.write("ok.py", "value = 1\n");

    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fix mode" : "lint mode");
        std::vector<std::string> args = {"."};
        if (fix) args.insert(args.begin(), "--fix");
        const RunResult result = run_kel(args, in(dir));
        ASSERT_FALSE(result.timed_out) << "a special file was waited on";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "failed to read ./fifo.py: not a regular file\n"
                  "failed to read ./socket.py: not a regular file\n"
                  "failed to read ./tty.py: not a regular file\n"
                  "failed to read ./zero.py: not a regular file\n");
    }
    // Named directly, the FIFO is refused the same way.
    const RunResult direct = run_kel({"fifo.py"}, in(dir));
    ASSERT_FALSE(direct.timed_out);
    EXPECT_EQ(direct.err, "failed to read fifo.py: not a regular file\n");
    ::close(sock);
}

TEST(HostileTree, FileGoneBeforeItIsReadIsAReadFailure) {
    TempDir dir;
    dir.write("a.py", "value = 1\n");
    // Listed by the walk, missing when read: a link to nothing, and a link
    // to itself.
    fs::create_symlink("gone", dir / "b.py");
    fs::create_symlink("c.py", dir / "c.py");
    const RunResult result = run_kel({"."}, in(dir));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "failed to read ./b.py: No such file or directory (os error 2)\n"
              "failed to read ./c.py: Too many levels of symbolic links (os error 40)\n");
}

TEST(HostilePermissions, UnreadableFileAndDirectory) {
    if (::geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "running as root and cannot drop to nobody: permissions would not bind";
    }
    TempDir dir;
    const std::string secret = dir.write("src/a_secret.py", "value = 1\n");
    dir.write("src/b.py", "value = 1\n");
    ::chmod(secret.c_str(), 0);
    RunOptions options = in(dir);
    options.unprivileged = true;
    const RunResult file_result = run_kel({"src"}, options);
    EXPECT_EQ(file_result.status, 1);
    EXPECT_EQ(file_result.err, "failed to read src/a_secret.py: Permission denied (os error 13)\n");

    const std::string locked = dir.mkdir("src/locked");
    dir.write("src/locked/c.py", "value = 1\n");
    ::chmod(locked.c_str(), 0);
    const RunResult dir_result = run_kel({"src"}, options);
    EXPECT_EQ(dir_result.status, 1);
    EXPECT_EQ(dir_result.out, "");
    EXPECT_EQ(dir_result.err, "reading directory src/locked: Permission denied (os error 13)\n");
}

// An excluded directory is not entered: what is unreadable inside it, or
// is the excluded directory itself, cannot fail the run.
TEST(HostilePermissions, UnreadableDirectoriesUnderAnExcludeAreNotEntered) {
    if (::geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "running as root and cannot drop to nobody: permissions would not bind";
    }
    TempDir dir;
    dir.write("src/b.py", "value = 1\n");
    dir.write(".venv/lib/locked/c.py", "value = 1\n");
    dir.write("build/d.py", "value = 1\n");
    ::chmod((dir / ".venv/lib/locked").c_str(), 0);
    ::chmod((dir / "build").c_str(), 0);
    RunOptions options = in(dir);
    options.unprivileged = true;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--exclude", ".venv", "--exclude", "build", "."},
          std::vector<std::string>{"--exclude", "./.venv/", "--exclude", "build/**", "src", ".venv", "build"}}) {
        const RunResult result = run_kel(args, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    const RunResult unexcluded = run_kel({"--exclude", ".venv/lib/locked/**", "."}, options);
    EXPECT_EQ(unexcluded.status, 1);
    EXPECT_EQ(unexcluded.err, "reading directory ./build: Permission denied (os error 13)\n");
    // The configuration is read before the walk, but when both fail the
    // walk's error is the one reported.
    dir.write("kel.toml", "exclude = [\"build\"]\nselect = [\n");
    const RunResult both = run_kel({"."}, options);
    EXPECT_EQ(both.status, 1);
    // Which locked directory the walk meets first is the listing's order.
    EXPECT_TRUE(both.err == "reading directory ./build: Permission denied (os error 13)\n" ||
                both.err == "reading directory ./.venv/lib/locked: Permission denied (os error 13)\n")
        << both.err;
}

// A file nobody may write is refused in fix mode, even by root, and keeps
// its text and mode; the run stops there.
TEST(HostilePermissions, ReadOnlyFileInFixMode) {
    TempDir dir;
    const std::string a = dir.write("a.py", kFixable);
    const std::string b = dir.write("b.py", kFixable);
    const std::string c = dir.write("c.py", kFixable);
    ::chmod(b.c_str(), 0444);
    const RunResult result = run_kel({"--fix", "."}, in(dir));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "failed to write ./b.py: Permission denied (os error 13)\n");
    EXPECT_EQ(read_file(a), kFixed);
    EXPECT_EQ(read_file(b), kFixable);
    EXPECT_EQ(file_mode(b), 0444u);
    EXPECT_EQ(read_file(c), kFixable);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.py", "b.py", "c.py"}));
}

// A writable file in a directory that takes no new file: no temporary file
// can be made, so the file is refused rather than written over in place.
TEST(HostilePermissions, WritableFileInReadOnlyDirectoryIsRefused) {
    if (::geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "running as root and cannot drop to nobody: the directory's mode would not bind";
    }
    TempDir dir;
    const std::string file = dir.write("ro/a.py", kFixable);
    ::chmod(file.c_str(), 0666);
    ::chmod((dir / "ro").c_str(), 0555);
    RunOptions options = in(dir);
    options.unprivileged = true;
    const RunResult result = run_kel({"--fix", "ro/a.py"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "failed to write ro/a.py: Permission denied (os error 13)\n");
    EXPECT_EQ(read_file(file), kFixable);
    EXPECT_EQ(file_mode(file), 0666u);
}

// A source large enough for a write to fail part-way, and its fixed form.
std::string big_fixable(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += kFixable;
    return text;
}

// The file-size limit makes the temporary file's write fail part-way, as a
// full disk would: the file keeps its text and no temporary file is left.
TEST(HostileDisk, WriteFailingPartWayLeavesTheFileWhole) {
    TempDir dir;
    const std::string text = big_fixable(64 << 10);
    const std::string file = dir.write("a.py", text);
    RunOptions options = in(dir);
    options.file_size_limit = 16 << 10;
    const RunResult result = run_kel({"--fix", "a.py"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "failed to write a.py: File too large (os error 27)\n");
    EXPECT_EQ(read_file(file), text);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.py"}));
}

// A real full disk: a 64 KiB tmpfs mounted in a private mount namespace of
// a child process, so that nothing outside the test ever sees it.
TEST(HostileDisk, FullDiskInFixMode) {
    TempDir dir;
    const std::string mount_point = dir.mkdir("disk");
    const std::string report = dir / "report";
    const std::string text = big_fixable(40 << 10);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(77);
        const std::string file = mount_point + "/a.py";
        {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(76);
            ::close(fd);
        }
        RunOptions options;
        options.cwd = mount_point;
        const RunResult result = run_kel({"--fix", "a.py"}, options);
        // Everything the parent checks goes out through a file on the
        // real disk: status, stdout, stderr, the file's bytes and mode, and
        // what else is in the mounted directory.
        std::string out = std::to_string(result.status) + "\n" + result.out + "\n---\n" + result.err + "---\n" +
                          (read_file(file) == text ? "unchanged" : "CHANGED") + "\n" +
                          std::to_string(file_mode(file)) + "\n";
        for (const std::string& name : entries(mount_point)) out += name + "\n";
        const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) ::_exit(76);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine allows no private tmpfs mount (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(report),
              "1\n\n---\nfailed to write a.py: No space left on device (os error 28)\n---\nunchanged\n" +
                  std::to_string(0640) + "\na.py\n");
}

// A source of 4 GiB or more cannot be indexed with 32-bit offsets: it is
// refused by its size, before a byte is read (the file is sparse).
TEST(HostileTree, SourceOfFourGibibytesIsRefusedUnread) {
    TempDir dir;
    const std::string file = dir / "huge.py";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const bool sparse = ::ftruncate(fd, off_t{4} << 30) == 0;
    ::close(fd);
    if (!sparse) GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
    dir.write("ok.py", "value = 1\n");
    RunOptions options = in(dir);
    options.deadline_seconds = 10;
    for (const char* mode : {"", "--fix"}) {
        std::vector<std::string> args = {"."};
        if (*mode != '\0') args.insert(args.begin(), mode);
        const RunResult result = run_kel(args, options);
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "failed to read ./huge.py: file too large\n");
        EXPECT_LT(result.max_rss_bytes, std::size_t{1} << 30);
    }
}

// ---------------------------------------------------------------- pyproject.toml

struct ConfigCase {
    const char* name;
    std::function<void(const TempDir&)> make;
    int status;
    std::string err; // "@DIR@" stands for the directory
};

std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

TEST(HostileConfiguration, PyprojectOfEveryWrongShape) {
    const std::string big_valid = [] {
        std::string text = "[project]\nname = \"x\"\nkeywords = [\n";
        while (text.size() < (10u << 20)) text += "  \"keyword-with-some-length\",\n";
        return text + "]\n[tool.kel]\nselect = [\"KELD01\"]\n";
    }();
    const std::vector<ConfigCase> cases = {
        {"a directory", [](const TempDir& d) { d.mkdir("pyproject.toml"); }, 0, ""},
        {"a FIFO", [](const TempDir& d) { ::mkfifo((d / "pyproject.toml").c_str(), 0644); }, 0, ""},
        {"empty", [](const TempDir& d) { d.write("pyproject.toml", ""); }, 0, ""},
        {"binary, not UTF-8",
         [](const TempDir& d) { d.write("pyproject.toml", std::string("\x7f" "ELF\x02\x01\x01\0\xff\xfe", 10)); }, 1,
         "reading @DIR@/pyproject.toml: stream did not contain valid UTF-8\n"},
        {"NUL bytes", [](const TempDir& d) { d.write("pyproject.toml", std::string(64, '\0')); }, 1,
         "parsing @DIR@/pyproject.toml: TOML parse error at line "},
        {"10 MB, valid", [&](const TempDir& d) { d.write("pyproject.toml", big_valid); }, 1, ""},
        {"10 MB of one string",
         [](const TempDir& d) { d.write("pyproject.toml", "x = \"" + std::string(10u << 20, 'a') + "\"\n"); }, 0, ""},
        {"10 MB, broken at the end",
         [&](const TempDir& d) { d.write("pyproject.toml", big_valid + "[tool.kel\n"); }, 1,
         "parsing @DIR@/pyproject.toml: TOML parse error at line "},
        {"deeply nested arrays",
         [](const TempDir& d) {
             d.write("pyproject.toml", "x = " + std::string(100000, '[') + std::string(100000, ']') + "\n");
         },
         1, "parsing @DIR@/pyproject.toml: TOML parse error at line 1, column "},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("a.py", "class Bare:\n    pass\n");
        c.make(dir);
        RunOptions options = in(dir);
        options.deadline_seconds = 20;
        const RunResult result = run_kel({"a.py"}, options);
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, c.status) << result.err.substr(0, 300);
        const std::string expected = with_dir(c.err, dir.path());
        if (c.err.ends_with("\n") || c.err.empty()) {
            EXPECT_EQ(result.err, expected);
        } else {
            EXPECT_TRUE(result.err.starts_with(expected)) << result.err.substr(0, 300);
            EXPECT_EQ(lines_of(result.err).size(), 1u) << result.err.substr(0, 300);
        }
        // The valid 10 MB file selects KELD01, so the bare class is reported.
        if (c.status == 1 && c.err.empty()) {
            EXPECT_NE(result.out.find("KELD01"), std::string::npos);
        }
    }
}

TEST(HostileConfiguration, DeeplyDottedKeyIsAParseError) {
    std::string path = "a";
    for (int i = 0; i < 100000; ++i) path += ".a";
    for (const std::string& text : {path + " = 1\n", "[" + path + "]\n"}) {
        TempDir dir;
        dir.write("a.py", "value = 1\n");
        dir.write("pyproject.toml", text);
        const RunResult result = run_kel({"a.py"}, in(dir));
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.starts_with("parsing " + dir.path() + "/pyproject.toml: ")) << result.err;
    }
}

// A glob too big for the regular-expression library is refused with kel's
// one line, before the library could print lines of its own; globs up to
// the limit, in the shapes that make the most parts, compile silently.
TEST(HostileConfiguration, HugeGlobGivesOnlyKelsOwnLine) {
    const auto repeat = [](std::string_view piece, std::size_t bytes) {
        std::string out;
        while (out.size() + piece.size() <= bytes) out += piece;
        return out;
    };
    for (const std::string& glob : {repeat("?", 1 << 20), repeat("**/", 1 << 20), repeat("a*", 65538)}) {
        TempDir dir;
        dir.write("a.py", "value = 1\n");
        dir.write("kel.toml", "exclude = [\"" + glob + "\"]\n");
        const RunResult result = run_kel({"a.py"}, in(dir));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(lines_of(result.err).size(), 1u) << result.err.substr(0, 200);
        EXPECT_TRUE(result.err.starts_with("invalid glob pattern \"" + glob.substr(0, 10))) << result.err.substr(0, 200);
        EXPECT_TRUE(result.err.ends_with("\": longer than 65536 bytes\n")) << result.err.substr(result.err.size() - 100);
    }
    for (const std::string& glob : {repeat("?", 65536), repeat("**/", 65536), repeat("a*", 65536), repeat("[!a]*", 65536)}) {
        TempDir dir;
        dir.write("a.py", "value = 1\n");
        dir.write("kel.toml", "exclude = [\"" + glob + "\"]\n");
        const RunResult result = run_kel({"a.py"}, in(dir));
        EXPECT_EQ(result.err, "") << glob.substr(0, 10);
        EXPECT_EQ(result.status, 0);
    }
}

} // namespace
} // namespace kel::hardening
