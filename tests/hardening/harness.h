// Running the real kel binary on hostile inputs: a child process with a
// fixed stack limit, a deadline, optional privilege drop and file-size
// limit, its output captured in files, its peak memory measured.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::hardening {

// How much slower than an optimized build the binary under test runs;
// deadlines are multiplied by it.
double slowdown();

// True when the binary under test is built with AddressSanitizer, whose
// shadow memory makes resident-memory figures meaningless.
bool sanitized();

struct RunOptions {
    std::string cwd;                      // empty: the test's working directory
    double deadline_seconds = 30;         // before the slowdown factor
    rlim_t stack_bytes = 8 << 20;         // the main thread's stack
    std::optional<rlim_t> file_size_limit; // RLIMIT_FSIZE, with SIGXFSZ ignored
    std::optional<rlim_t> address_space_limit; // RLIMIT_AS
    bool unprivileged = false;            // run as nobody (when started as root)
    std::string stdin_path;               // standard input; empty: /dev/null
};

struct RunResult {
    int status = -1;        // exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended the process, if any
    bool timed_out = false; // killed at the deadline
    std::string out;
    std::string err;
    double seconds = 0;
    std::size_t max_rss_bytes = 0;
};

// A started kel process whose standard output and error go to files.
class KelProcess {
public:
    KelProcess(const std::vector<std::string>& args, const RunOptions& options);
    KelProcess(const KelProcess&) = delete;
    KelProcess& operator=(const KelProcess&) = delete;
    ~KelProcess();

    pid_t pid() const { return pid_; }
    // Waits until the process ends or the deadline passes (then kills it).
    RunResult wait();
    // Kills the process at once and reaps it.
    RunResult kill();

private:
    RunResult collect(int wait_status, const rusage& usage, bool timed_out);

    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point deadline_;
};

RunResult run_kel(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh directory (mode 0755, so that an unprivileged child can enter
// it), removed with its content when the object dies.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;

    // Writes `content` to `relative`, creating parent directories.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string mkdir(std::string_view relative) const;

private:
    std::string path_;
};

std::string read_file(const std::string& path);
// Mode bits of the file (stat, links followed).
unsigned file_mode(const std::string& path);

// True when the process may drop to the `nobody` user in a child (it runs
// as root) and that user can execute the binary under test.
bool can_run_unprivileged();
constexpr uid_t kNobody = 65534;

// Lines of `text` (each without its "\n").
std::vector<std::string> lines_of(std::string_view text);

// Path of the binary under test.
const char* kel_binary();

} // namespace kel::hardening
