#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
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

// Writes `text` to a new temporary file beside `target_path`, gives it
// `mode` (and the owner of `owner` when given), flushes it to disk and
// renames it over `target_path`. Without a temporary file (a read-only
// directory, a full disk) the target is left as it is: writing over it in
// place could leave it half-written.
Expected<void> write_through_temporary(const std::string& target_path, std::string_view text, mode_t mode,
                                       const struct stat* owner) {
    // Named after the file, shortened so that the name stays within limits.
    std::string temporary =
        directory_of(target_path) + "/." + file_name_of(target_path).substr(0, 100) + ".kel-XXXXXX";
    const int raw_fd = ::mkstemp(temporary.data());
    if (raw_fd < 0) return os_error(errno);
    FileDescriptor fd(raw_fd);
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return os_error(error);
    };
    if (!write_all(fd.get(), text)) return fail(errno);
    // The owner before the mode, since a change of owner clears set-id bits.
    if (owner != nullptr) {
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), owner->st_uid, owner->st_gid);
    }
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), target_path.c_str()) != 0) return fail(errno);
    return {};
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
    struct stat info;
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

} // namespace kel
