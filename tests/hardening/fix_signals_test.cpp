// Fix mode ended by SIGINT or SIGTERM, and fixes of paths at the system's
// length limits: no temporary file is ever left behind, and every file
// holds its old or its new text.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "harness.h"

namespace kel::hardening {
namespace {

constexpr std::string_view kFixable = "if ready:\n    go()\nstop()\n";
constexpr std::string_view kFixed = "if ready:\n    go()\n\nstop()\n";

// Every file below `root` that is not a directory, relative to it.
std::vector<std::string> files_below(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    return files;
}

TEST(HostileSignal, InterruptedFixLeavesNoTemporaryFileAndEndsByTheSignal) {
    constexpr int kFiles = 400;
    std::string big;
    for (int i = 0; i < 200; ++i) big += kFixable;
    std::string fixed_big;
    // How long an uninterrupted run takes, to aim the signals inside it.
    double full_seconds = 0;
    {
        TempDir dir;
        for (int i = 0; i < kFiles; ++i) dir.write("pkg/m" + std::to_string(i) + ".py", big);
        RunOptions options;
        options.cwd = dir.path();
        const RunResult result = run_kel({"--fix", "."}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        full_seconds = result.seconds;
        fixed_big = read_file(dir / "pkg/m0.py");
        ASSERT_NE(fixed_big, big);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.1, 0.9);
    int ended_by_signal = 0;
    // The signals are aimed at moments of the unloaded run; on a loaded
    // machine all of them may come after the run's end, and then the last
    // tries send theirs as soon as the first file has been replaced.
    const int signals[] = {SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM};
    for (std::size_t attempt = 0; attempt < std::size(signals); ++attempt) {
        const int signal_number = signals[attempt];
        const bool guided = attempt >= 8;
        if (guided && ended_by_signal > 0) break;
        TempDir dir;
        for (int i = 0; i < kFiles; ++i) dir.write("pkg/m" + std::to_string(i) + ".py", big);
        const std::string first = dir / "pkg/m0.py";
        struct stat before {};
        ::stat(first.c_str(), &before);
        RunOptions options;
        options.cwd = dir.path();
        KelProcess process({"--fix", "."}, options);
        if (guided) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            struct stat now {};
            while (std::chrono::steady_clock::now() < give_up) {
                if (::stat(first.c_str(), &now) == 0 && now.st_ino != before.st_ino) break;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * full_seconds));
        }
        ::kill(process.pid(), signal_number);
        const RunResult result = process.wait();
        // A run that finished before the signal came ends normally.
        if (result.signal == 0) {
            EXPECT_EQ(result.status, 0);
        } else {
            EXPECT_EQ(result.signal, signal_number);
            ++ended_by_signal;
        }
        for (const std::string& name : files_below(dir.path())) {
            ASSERT_TRUE(name.ends_with(".py")) << "left behind: " << name;
            const std::string text = read_file(dir / name);
            EXPECT_TRUE(text == big || text == fixed_big) << name;
        }
    }
    EXPECT_GT(ended_by_signal, 0) << "every run finished before its signal (full run: " << full_seconds << " s)";
}

// The named temporary file that a system without unnamed ones needs is
// removed when SIGTERM or SIGINT ends the process while it is written.
TEST(HostileSignal, NamedTemporaryFileIsRemovedOnTheSignal) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        TempDir dir;
        const std::string target = dir.write("a.py", "old\n");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Large enough that the write is still going on when the signal comes.
            const std::string text(std::size_t{256} << 20, 'x');
            const auto replaced = detail::replace_file_content_named(target, text);
            ::_exit(replaced ? 0 : 1);
        }
        // Waits for the temporary file to appear, then signals.
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            for (const std::string& name : files_below(dir.path())) seen = seen || name.find(".kel-") != std::string::npos;
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!seen || !WIFSIGNALED(status)) {
            // The write finished first: it must have replaced the file.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            continue;
        }
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"a.py"});
        EXPECT_EQ(read_file(target), "old\n");
    }
}

// A path as long as the system allows, and a name as long as the file
// system allows, are fixed like any other: the temporary file's name never
// makes either too long.
TEST(HostilePaths, LongestPathAndLongestNameAreFixed) {
    TempDir dir;
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // 4,090 bytes, relative to the working directory (longer than any
    // absolute path may be).
    std::string directory;
    while (directory.size() + 201 < 4066) directory += std::string(200, 'd') + "/";
    directory += std::string(4066 - directory.size(), 'e');
    const std::string long_path = directory + "/" + std::string(20, 'f') + ".py";
    ASSERT_EQ(long_path.size(), 4090u);
    const std::string long_name = std::string(252, 'n') + ".py";
    std::filesystem::create_directories(directory);
    for (const std::string& path : {long_path, long_name}) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path.size();
        std::fputs(std::string(kFixable).c_str(), file);
        std::fclose(file);
    }
    const RunResult result = run_kel({"--fix", long_path, long_name});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Fixed 2 violations in 2 files\n");
    EXPECT_EQ(read_file(long_path), kFixed);
    EXPECT_EQ(read_file(long_name), kFixed);
    for (const std::string& listed : {directory, std::string(".")}) {
        std::filesystem::current_path(dir.path());
        std::filesystem::current_path(listed);
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.is_directory() || name.ends_with(".py")) << "left behind: " << name;
        }
    }
    std::filesystem::current_path(old_cwd);
}

} // namespace
} // namespace kel::hardening
