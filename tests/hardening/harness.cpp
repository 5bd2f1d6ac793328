/*
 * Runs the kel binary as a child process under chosen limits and reports its output, exit status
 * or signal, time and peak memory. The `KelProcess` constructor forks; the child sets up its
 * streams, directory, limits and user, then executes the binary. The parent later calls `wait` or
 * `kill`, which reap the child and pass its status to `collect`. Output goes to files rather than
 * pipes, so a child that writes a lot never blocks on a reader. `TempDir` and the free functions
 * prepare and inspect the files that tests work on.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kel::hardening {

// Factor applied to each deadline: 120 seconds become 960 in a build with assertions and 2,400 in
// a sanitized one.
double slowdown() {
#if defined(KEL_HARDENING_SANITIZED)
    return 20;
#elif !defined(NDEBUG)
    return 8;
#else
    return 1;
#endif
}

bool sanitized() {
#if defined(KEL_HARDENING_SANITIZED)
    return true;
#else
    return false;
#endif
}

const char* kel_binary() { return KEL_BINARY; }

namespace {

// An empty TMPDIR counts as unset. `mkdtemp` writes the chosen name over the X's, so it needs the
// string's own buffer. The canonical form has no symlinks and so matches what `getcwd` gives
// inside the directory.
std::string make_temp_path(const char* stem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::canonical(pattern).string();
}

// A test may leave directories that their owner cannot list or change. Each gets its owner
// permissions back before the iterator descends into it. Symlinks are passed over, because the
// change would reach their target outside the tree. Errors are ignored, as destructors call this.
void remove_tree(const std::string& path) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored) && it->is_directory(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path, ignored);
}

// Ends the forked child with `_exit`, so that it does not flush buffers or run exit handlers
// copied from the parent. Once stderr is redirected, the message appears in the result's `err`,
// next to status 127.
[[noreturn]] void child_fail(const char* what) {
    const std::string message = std::string("harness: ") + what + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
}

} // namespace

KelProcess::KelProcess(const std::vector<std::string>& args, const RunOptions& options) {
    const std::string scratch = make_temp_path("kel-hardening-out");
    // The scratch directory only holds the two capture files; it goes away
    // once they are read.
    out_path_ = scratch + "/stdout";
    err_path_ = scratch + "/stderr";
    // `argv` points into these strings, so the vector must be complete before the pointers are
    // taken: growing it could move them.
    std::vector<std::string> argv_storage = {kel_binary()};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    start_ = std::chrono::steady_clock::now();
    deadline_ = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(options.deadline_seconds * slowdown()));
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ != 0) return;

    // Child: only async-signal-safe calls from here on.
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) child_fail("open capture file");
    if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) child_fail("dup2");
    ::close(out);
    ::close(err);
    // Opened before the `chdir`, so a relative `stdin_path` refers to the parent's working
    // directory. Without a path, the child reads end of file at once.
    const int input = ::open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) child_fail("chdir");
    rlimit stack{options.stack_bytes, options.stack_bytes};
    if (::setrlimit(RLIMIT_STACK, &stack) != 0) {
        // Some hard limits are lower: keep the hard one, lower the soft one.
        rlimit current{};
        ::getrlimit(RLIMIT_STACK, &current);
        // If 64 MiB are asked for and the hard limit is 8 MiB, both limits end up at 8 MiB.
        stack.rlim_max = current.rlim_max;
        if (stack.rlim_cur > current.rlim_max) stack.rlim_cur = current.rlim_max;
        ::setrlimit(RLIMIT_STACK, &stack);
    }
    if (options.address_space_limit) {
        const rlimit space{*options.address_space_limit, *options.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &space) != 0) child_fail("setrlimit RLIMIT_AS");
    }
    if (options.file_size_limit) {
        // An ignored signal stays ignored across exec, so a write past the
        // limit fails with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{*options.file_size_limit, *options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) child_fail("setrlimit RLIMIT_FSIZE");
    }
    if (options.unprivileged && ::geteuid() == 0) {
        // The user goes last: once it has changed, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) child_fail("setuid");
    }
    ::execv(argv[0], argv.data());
    child_fail("execv");
}

// A positive `pid_` means the child has not been reaped yet; `kill` ends and reaps it, so no
// zombie stays behind.
KelProcess::~KelProcess() {
    if (pid_ > 0) kill();
    remove_tree(std::filesystem::path(out_path_).parent_path().string());
}

// Polls every 2 ms instead of blocking, so that the deadline can be noticed. The child's state is
// looked at before the clock, so a child that has already ended is not reported as timed out.
RunResult KelProcess::wait() {
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) return collect(status, usage, false);
        if (done < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
        if (std::chrono::steady_clock::now() >= deadline_) {
            ::kill(pid_, SIGKILL);
            while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            return collect(status, usage, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Must not follow `wait` or another `kill`: `collect` has set `pid_` to -1 by then, and signalling
// -1 reaches every process the caller may signal.
RunResult KelProcess::kill() {
    int status = 0;
    rusage usage{};
    ::kill(pid_, SIGKILL);
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return collect(status, usage, false);
}

RunResult KelProcess::collect(int wait_status, const rusage& usage, bool timed_out) {
    RunResult result;
    // The system may reuse the number of a reaped child, so the destructor must not signal it
    // again.
    pid_ = -1;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    result.timed_out = timed_out;
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    // Linux reports the peak in units of 1,024 bytes.
    result.max_rss_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    result.out = read_file(out_path_);
    result.err = read_file(err_path_);
    return result;
}

RunResult run_kel(const std::vector<std::string>& args, const RunOptions& options) {
    KelProcess process(args, options);
    return process.wait();
}

// `mkdtemp` makes the directory for its owner only; 0755 lets a child running as another user
// enter it.
TempDir::TempDir() : path_(make_temp_path("kel-hardening")) { ::chmod(path_.c_str(), 0755); }

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempDir::write(std::string_view relative, std::string_view content) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after `close`, since buffered data may fail to reach the file only then.
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::mkdir(std::string_view relative) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(full);
    return full;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Keeps the permission, set-ID and sticky bits without the file type. A failed `stat` gives 0.
unsigned file_mode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Tried in a child, because a process that has given up root cannot take it back. The answer is
// also false if the other user cannot reach or execute the binary.
bool can_run_unprivileged() {
    if (::geteuid() != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
        ::_exit(::access(kel_binary(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A final line break does not start another line: "a\n\nb\n" gives "a", "" and "b", and an empty
// text gives no lines.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace kel::hardening
