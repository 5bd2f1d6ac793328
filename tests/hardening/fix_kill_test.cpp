// Fix mode killed at random moments while it rewrites a tree of 1,000
// files: afterwards every file holds exactly its old or its new text and
// keeps its permission bits; nothing but kel's own temporary files is
// left behind, and a second run finishes the job.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace kel::hardening {
namespace {

constexpr int kFiles = 1000;
constexpr unsigned kModes[] = {0644, 0600, 0755, 0640, 0664, 0700};

struct Source {
    std::string relative;
    std::string text;
    unsigned mode;
};

// Files of different sizes, each with findings that the fixer changes: a
// missing blank line after a block and before a return, a misaligned
// comment continuation, and a missing final newline in some.
std::vector<Source> make_sources() {
    std::vector<Source> sources;
    for (int i = 0; i < kFiles; ++i) {
        std::string text = "import os\n\n\ndef compute_" + std::to_string(i) + "(value):\n";
        for (int j = 0; j <= i % 7; ++j) {
            text += "    if value > " + std::to_string(j) + ":\n        value -= 1\n    total = value\n";
        }
        text += "    # first line of a comment\n    #   continued too far\n    total += 1\n    return total";
        if (i % 3 != 0) text += "\n";
        sources.push_back({"pkg" + std::to_string(i / 100) + "/module_" + std::to_string(i) + ".py", text,
                           kModes[i % std::size(kModes)]});
    }
    return sources;
}

void write_tree(const TempDir& dir, const std::vector<Source>& sources) {
    for (const Source& s : sources) {
        const std::string path = dir.write(s.relative, s.text);
        ::chmod(path.c_str(), s.mode);
    }
}

// Whether `directory` takes an unnamed file and can name it afterwards.
bool makes_unnamed_files(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string probe = directory + "/.kel-probe";
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    const bool linked = ::linkat(fd, "", AT_FDCWD, probe.c_str(), AT_EMPTY_PATH) == 0 ||
                        ::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, probe.c_str(), AT_SYMLINK_FOLLOW) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    return linked;
}

ino_t file_inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

bool is_temporary_name(const std::string& name) {
    return name.starts_with(".") && name.find(".kel-") != std::string::npos && !name.ends_with(".py");
}

TEST(HostileKill, FixKilledAtRandomMomentsLeavesEveryFileOldOrNew) {
    const std::vector<Source> sources = make_sources();
    const std::vector<std::string> args = {"--fix", "--extend-select", "KELF", "."};

    // The fixed texts, from a run that is not interrupted.
    std::vector<std::string> fixed;
    double full_seconds = 0;
    {
        TempDir dir;
        write_tree(dir, sources);
        RunOptions options;
        options.cwd = dir.path();
        options.deadline_seconds = 120;
        const RunResult result = run_kel(args, options);
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_TRUE(result.out.ends_with("in 1000 files\n")) << result.out;
        full_seconds = result.seconds;
        for (const Source& s : sources) {
            fixed.push_back(read_file(dir / s.relative));
            ASSERT_NE(fixed.back(), s.text) << s.relative << " has nothing to fix";
            ASSERT_EQ(file_mode(dir / s.relative), s.mode);
        }
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Kill points spread over the run, most of them while files are being
    // rewritten (the walk and the first reads take a small part of it).
    std::uniform_real_distribution<double> moment(0.05, 0.95);
    int interrupted = 0;
    std::size_t leftovers = 0;
    constexpr int kTrials = 10;
    // One run of the fix over a fresh tree, killed by `kill_run`, then
    // checked.
    const auto trial_run = [&](int trial, const auto& kill_run) {
        TempDir dir;
        write_tree(dir, sources);
        RunOptions options;
        options.cwd = dir.path();
        options.deadline_seconds = 120;
        {
            KelProcess process(args, options);
            kill_run(dir);
            process.kill();
        }

        int rewritten = 0;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string path = dir / sources[i].relative;
            const std::string now = read_file(path);
            const bool is_old = now == sources[i].text;
            const bool is_new = now == fixed[i];
            ASSERT_TRUE(is_old || is_new) << "trial " << trial << ": " << sources[i].relative
                                          << " holds neither its old nor its new text";
            EXPECT_EQ(file_mode(path), sources[i].mode) << sources[i].relative;
            rewritten += is_new ? 1 : 0;
        }
        // Only kel's temporary files may be left over, and they are not
        // sources that a later run would lint.
        std::size_t others = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (entry.is_directory()) continue;
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".py")) continue;
            EXPECT_TRUE(is_temporary_name(name)) << entry.path();
            ++others;
        }
        EXPECT_LE(others, 1u) << "one file is written at a time";
        leftovers += others;
        if (rewritten > 0 && rewritten < kFiles) ++interrupted;

        // A second run completes the job.
        if (trial % 3 == 0) {
            const RunResult again = run_kel(args, options);
            EXPECT_EQ(again.status, 0) << again.err;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                EXPECT_EQ(read_file(dir / sources[i].relative), fixed[i]) << sources[i].relative;
            }
        }
    };
    for (int trial = 0; trial < kTrials; ++trial) {
        const double delay = moment(random) * full_seconds;
        trial_run(trial, [&](const TempDir&) { std::this_thread::sleep_for(std::chrono::duration<double>(delay)); });
    }
    // On a loaded machine the start of a process can take longer than the
    // whole unloaded run, so that every kill above came before the first
    // write or after the last. Then a kill is timed by the tree itself:
    // as soon as some file has been replaced (it has a new inode).
    for (int trial = kTrials; trial < kTrials + 3 && interrupted == 0; ++trial) {
        trial_run(trial, [&](const TempDir& dir) {
            std::vector<ino_t> inodes;
            for (const Source& s : sources) inodes.push_back(file_inode(dir / s.relative));
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < give_up) {
                for (std::size_t i = 0; i < sources.size(); ++i) {
                    if (file_inode(dir / sources[i].relative) != inodes[i]) return;
                }
            }
        });
    }
    RecordProperty("full_run_seconds", std::to_string(full_seconds));
    RecordProperty("runs_killed_part_way", interrupted);
    RecordProperty("temporary_files_left", static_cast<int>(leftovers));
    // The temporary file has a name only between a link and a rename where
    // the file system makes unnamed files: a kill rarely finds it there.
    // With a named file for the whole write, about half the kills left one.
    TempDir probe;
    if (makes_unnamed_files(probe.path())) {
        EXPECT_LE(leftovers, 3u) << "temporary files left by " << kTrials << " kills";
    }
    EXPECT_GT(interrupted, 0) << "no kill landed while files were being rewritten (full run: " << full_seconds
                              << " s)";
}

} // namespace
} // namespace kel::hardening
