#include "core/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"

namespace kel {
namespace {

// Closes a descriptor on every exit path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result; the destructor then does nothing.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

Error os_error(int error_number) { return Error(os_error_text(error_number)); }

// Reads until end of file into `buffer` from its start and returns the
// length read; one call for a file whose size fstat reported. The buffer
// only grows, so storage kept from an earlier file is used as it is,
// without being cleared first. A file that turns out longer than
// `max_size` (it may grow after the size was taken, or report no size at
// all) is refused.
Expected<std::size_t> read_all(int fd, std::string& buffer, std::size_t expected_size, std::size_t max_size) {
    std::size_t used = 0;
    // One byte more than expected, so that a read that stops short at the
    // expected size shows the end of the file (a file that grew fills the
    // byte), without a second buffer.
    const std::size_t wanted = std::min(expected_size, max_size) + 1;
    if (buffer.size() < wanted) {
        // Nothing in the old storage is kept: a fresh one is not copied into.
        std::string().swap(buffer);
        buffer.resize(wanted);
    }
    while (true) {
        // Never more than one byte past the limit, whatever the storage.
        const std::size_t room = std::min(buffer.size(), max_size + 1);
        if (used == room) {
            if (used > max_size) return Error("file too large");
            buffer.resize(std::min(buffer.size() * 2 + 4096, max_size + 1));
            continue;
        }
        const ssize_t count = ::read(fd, buffer.data() + used, room - used);
        if (count < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
        // Stopped short at the size fstat reported: the end, without another
        // call to confirm it. A size of zero may only mean that the file
        // system keeps none, so such a file is read until an empty read.
        if (used == expected_size && expected_size != 0 && used < room) break;
    }
    if (used > max_size) return Error("file too large");
    // The last read found room, so the terminator fits.
    buffer[used] = '\0';
    return used;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The final target of `path` when it is a symbolic link; `path` otherwise.
Expected<std::string> resolve_links(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return os_error(errno);
    if (!S_ISLNK(info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return os_error(errno);
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// SIGINT and SIGTERM may be delivered to any thread of the process, not
// only to the one replacing a file, so the handler and the replacement
// agree through these atomics (lock-free, so safe in a handler): a rename
// under way (kRenaming) makes the handler leave the signal pending for the
// replacement to act on once the rename is done; once the handler has begun
// to end the process (kEnding) no rename starts. One slot for the whole
// process: a signal handler can reach nothing else.
enum ReplaceState : int { kIdle = 0, kRenaming = 1, kEnding = 2 };
std::atomic<int> g_replace_state{kIdle};
std::atomic<int> g_pending_signal{0};
// The temporary file of a replacement that has a name while it is written
// (where the file system makes no unnamed files), for the handler to remove.
std::atomic<int> g_named_temporary{0};
int g_named_temporary_directory = -1;
char g_named_temporary_name[NAME_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free);

// Removes the named temporary file, if any, and ends the process by the
// signal with its default action, as it would have ended without the
// handler (a shell shows 130 or 143). The state is kEnding.
void end_by_signal(int signal_number) {
    if (g_named_temporary.load() != 0) ::unlinkat(g_named_temporary_directory, g_named_temporary_name, 0);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    // In a handler the signal is blocked until it returns, and then ends
    // the process; elsewhere it ends it at once.
    ::raise(signal_number);
}

extern "C" void remove_temporary_and_end(int signal_number) {
    int state = kIdle;
    if (g_replace_state.compare_exchange_strong(state, kEnding)) {
        end_by_signal(signal_number);
    } else if (state == kRenaming) {
        g_pending_signal.store(signal_number);
    }
}

// Sets the handler for SIGINT and SIGTERM where the process left their
// default action in place (a host with handlers of its own keeps them).
void set_interrupt_handlers() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

// Once per process, on the first replacement.
void install_interrupt_cleanup() {
    static const bool installed = (set_interrupt_handlers(), true);
    (void)installed;
}

// While it lives, SIGINT and SIGTERM wait: a name given to a temporary file
// in it is taken away again (or renamed over the target) before they end
// the process. When the process is already ending, it waits for that.
class InterruptsHeld {
public:
    InterruptsHeld() {
        int state = kIdle;
        while (!g_replace_state.compare_exchange_weak(state, kRenaming)) {
            if (state == kEnding) {
                for (;;) ::pause();
            }
            state = kIdle;
        }
    }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    ~InterruptsHeld() {
        g_replace_state.store(kIdle);
        if (const int signal_number = g_pending_signal.exchange(0); signal_number != 0) {
            int state = kIdle;
            if (g_replace_state.compare_exchange_strong(state, kEnding)) end_by_signal(signal_number);
        }
    }
};

// ".{the target's name, at most 100 bytes}.kel-{6 random characters}": at
// most 113 bytes, within every file system's limit on a name. It never
// ends in a source extension, so no run lints it.
std::string temporary_name(std::string_view target_name) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                              (static_cast<std::uint64_t>(++counter) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mixed);
            mixed = (mixed >> 8) | (mixed << 56);
        }
    }
    std::string name = ".";
    name += target_name.substr(0, 100);
    name += ".kel-";
    for (const unsigned char byte : random) name += kAlphabet[byte % kAlphabet.size()];
    return name;
}

// Writes the whole text to `fd`, gives it the mode (and the owner of
// `owner` when given) and flushes it to disk.
Expected<void> fill_temporary(int fd, std::string_view text, mode_t mode, const struct stat* owner) {
    if (!write_all(fd, text)) return os_error(errno);
    // The owner before the mode, since a change of owner clears set-id bits.
    if (owner != nullptr) {
        [[maybe_unused]] const int ignored = ::fchown(fd, owner->st_uid, owner->st_gid);
    }
    if (::fchmod(fd, mode) != 0) return os_error(errno);
    if (::fsync(fd) != 0) return os_error(errno);
    return {};
}

// Gives the unnamed file `fd` a temporary name in `directory` and renames
// it over `target_name` there, with SIGINT and SIGTERM held between the two
// so that they never find it named. nullopt when the system cannot name
// such a file (the caller then writes a named one).
std::optional<Expected<void>> link_over(int fd, int directory, const std::string& target_name) {
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(target_name);
        InterruptsHeld held;
        // Naming a file by its descriptor alone takes a privilege; the
        // descriptor's entry under /proc does not.
        int linked = ::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked = ::linkat(AT_FDCWD, by_descriptor.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (linked != 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        if (::renameat(directory, name.c_str(), directory, target_name.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(directory, name.c_str(), 0);
            return Expected<void>(os_error(error));
        }
        return Expected<void>();
    }
    return std::nullopt;
}

// The same through a named temporary file, for systems without unnamed
// ones; the name is removed on SIGINT and SIGTERM.
Expected<void> write_named_temporary(int directory, const std::string& target_name, std::string_view text,
                                     mode_t mode, const struct stat* owner) {
    std::string name;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        name = temporary_name(target_name);
        InterruptsHeld held;
        raw_fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (raw_fd < 0) {
            if (errno == EEXIST) continue;
            return os_error(errno);
        }
        g_named_temporary_directory = directory;
        std::memcpy(g_named_temporary_name, name.c_str(), name.size() + 1);
        g_named_temporary.store(1);
    }
    if (raw_fd < 0) return os_error(EEXIST);
    FileDescriptor fd(raw_fd);
    const auto finish = [&](bool keep) -> Expected<void> {
        InterruptsHeld held;
        int error = 0;
        if (keep && ::renameat(directory, name.c_str(), directory, target_name.c_str()) != 0) error = errno;
        if (!keep || error != 0) ::unlinkat(directory, name.c_str(), 0);
        g_named_temporary.store(0);
        if (error != 0) return os_error(error);
        return {};
    };
    if (auto filled = fill_temporary(fd.get(), text, mode, owner); !filled) {
        [[maybe_unused]] auto removed = finish(false);
        return filled;
    }
    if (fd.close() != 0) {
        const int error = errno;
        [[maybe_unused]] auto removed = finish(false);
        return os_error(error);
    }
    return finish(true);
}

// Writes `text` to a new temporary file beside `target_path`, gives it
// `mode` (and the owner of `owner` when given), flushes it to disk and
// renames it over `target_path`. Without a temporary file (a read-only
// directory, a full disk) the target is left as it is: writing over it in
// place could leave it half-written. The temporary file is made unnamed
// where the system allows and named only for the rename, so that a process
// killed while it writes leaves nothing behind; everything is done relative
// to the directory, so a target whose path is near the system's limit is
// written as well as any.
Expected<void> write_through_temporary(const std::string& target_path, std::string_view text, mode_t mode,
                                       const struct stat* owner) {
    install_interrupt_cleanup();
    const std::string target_name = file_name_of(target_path);
    FileDescriptor directory(::open(directory_of(target_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return os_error(errno);
    FileDescriptor unnamed(::openat(directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.get() >= 0) {
        if (auto filled = fill_temporary(unnamed.get(), text, mode, owner); !filled) return filled;
        if (std::optional<Expected<void>> replaced = link_over(unnamed.get(), directory.get(), target_name)) {
            return std::move(*replaced);
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        return os_error(errno);
    }
    return write_named_temporary(directory.get(), target_name, text, mode, owner);
}

} // namespace

Expected<std::string> read_text_file(const std::string& path) { return read_text_file(path, kMaxTextFileSize); }

Expected<std::string> read_text_file(const std::string& path, std::size_t max_size) {
    try {
        std::string text;
        auto read = read_text_file_into(path, text, max_size);
        if (!read) return std::move(read).error();
        text.resize(read->size());
        return text;
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
}

Expected<std::string_view> read_text_file_into(const std::string& path, std::string& buffer) {
    return read_text_file_into(path, buffer, kMaxTextFileSize);
}

Expected<std::string_view> read_text_file_into(const std::string& path, std::string& buffer,
                                               std::size_t max_size) {
    try {
        // Only regular files are opened: opening a device can have effects
        // of its own, and a socket cannot be opened at all.
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return os_error(errno);
        if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(info.st_mode)) return Error("not a regular file");
        // Non-blocking, so that a FIFO put in the file's place since the
        // check does not wait for a writer; the check is repeated on what
        // was opened.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0) return os_error(errno);
        if (::fstat(fd.get(), &info) != 0) return os_error(errno);
        if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(info.st_mode)) return Error("not a regular file");
        // Refused before a byte is read: the size alone says it cannot fit.
        if (static_cast<std::uintmax_t>(info.st_size) > max_size) return Error("file too large");
        auto read = read_all(fd.get(), buffer, static_cast<std::size_t>(info.st_size), max_size);
        if (!read) return std::move(read).error();
        const std::string_view text(buffer.data(), *read);
        if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8");
        return text;
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
}

Expected<void> replace_file_content(const std::string& path, std::string_view text) {
    auto target = resolve_links(path);
    if (!target) return std::move(target).error();
    const std::string& target_path = *target;

    struct stat info;
    if (::stat(target_path.c_str(), &info) != 0) return os_error(errno);
    if (!S_ISREG(info.st_mode)) return Error("not a regular file");
    if (::access(target_path.c_str(), W_OK) != 0) return os_error(errno);
    // A privileged process passes the access check whatever the mode says;
    // a file that nobody may write is still left alone.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return os_error(EACCES);

    // Keep the owner when a privileged process rewrites someone else's file.
    const bool keep_owner = info.st_uid != ::geteuid() || info.st_gid != ::getegid();
    return write_through_temporary(target_path, text, info.st_mode & 07777,
                                   keep_owner ? &info : nullptr);
}

Expected<std::string> read_standard_input() {
    try {
        std::string text;
        auto read = read_all(STDIN_FILENO, text, 0, kMaxTextFileSize);
        if (!read) return std::move(read).error();
        text.resize(*read);
        if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8");
        return text;
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
}

Expected<void> check_writable_destination(const std::string& path) {
    if (path.empty()) return os_error(ENOENT);
    struct stat info;
    // A link to nothing names no file that could be replaced.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT && ::lstat(path.c_str(), &info) == 0) {
        return os_error(ENOENT);
    }
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(info.st_mode)) return Error("not a regular file");
        if (::access(path.c_str(), W_OK) != 0) return os_error(errno);
    } else if (errno != ENOENT) {
        return os_error(errno);
    }
    // The temporary file that the output goes through is made beside it.
    const std::string directory = directory_of(path);
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return os_error(errno);
    return {};
}

Expected<void> write_file_content(const std::string& path, std::string_view text) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return replace_file_content(path, text);
    if (errno != ENOENT) return os_error(errno);
    // The mode a newly created file gets: 0666 less the process's umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return write_through_temporary(path, text, 0666 & ~mask, nullptr);
}

namespace detail {

Expected<void> replace_file_content_named(const std::string& path, std::string_view text) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return os_error(errno);
    install_interrupt_cleanup();
    FileDescriptor directory(::open(directory_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return os_error(errno);
    return write_named_temporary(directory.get(), file_name_of(path), text, info.st_mode & 07777, nullptr);
}

} // namespace detail

} // namespace kel
