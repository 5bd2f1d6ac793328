// Reading source and configuration files, and replacing a file's content
// so that it never holds a partial text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kel {

// The largest text file read: every byte offset into it, one past its end
// and the few positions past that the parser reserves fit in 32 bits.
inline constexpr std::size_t kMaxTextFileSize = 0xFFFF0000; // 4 GiB - 64 KiB

// Reads a whole regular file as UTF-8 text. The error's text is the
// operating system's description, "not a regular file", "file too large"
// (over `max_size` bytes) or "stream did not contain valid UTF-8". Never
// blocks on a FIFO or device.
Expected<std::string> read_text_file(const std::string& path);
Expected<std::string> read_text_file(const std::string& path, std::size_t max_size);

// The same, reading into `buffer` so that its storage serves file after
// file: the text returned is a view of `buffer`, valid until the buffer
// next changes, and is followed in it by a NUL byte. The buffer's size is
// its storage and only grows; its content past that NUL means nothing.
Expected<std::string_view> read_text_file_into(const std::string& path, std::string& buffer);
Expected<std::string_view> read_text_file_into(const std::string& path, std::string& buffer,
                                               std::size_t max_size);

// Replaces the content of the file at `path` with `text`: the text goes to
// a temporary file in the target's directory, is flushed to disk, takes the
// target's permission bits and is renamed over the target, so the file
// holds the old or the new text at every instant. A symbolic link is
// written through to its final target. A file without write permission, or
// one whose directory takes no temporary file, is refused and left
// untouched, also when the process could override the permission bits. The
// error's text is the operating system's description.
//
// The temporary file is unnamed where the system allows (O_TMPFILE), and is
// named (".{name}.kel-XXXXXX", never a source name) only for the moment of
// the rename, with SIGINT and SIGTERM held, so that an interrupted or
// killed run leaves nothing behind; where it must be named while it is
// written, SIGINT and SIGTERM remove it before the process ends. Paths are
// used relative to the target's directory, so any path that can be read
// can be replaced.
Expected<void> replace_file_content(const std::string& path, std::string_view text);

// Reads standard input to its end as UTF-8 text, with the limit and the
// errors of read_text_file.
Expected<std::string> read_standard_input();

// Whether `path` can take a file written by write_file_content: an
// existing regular file that may be written, or a name that does not exist
// yet in a directory that takes new files. The error's text is the
// operating system's description.
Expected<void> check_writable_destination(const std::string& path);

// Writes `text` as the whole content of the file at `path`, creating it
// (mode 0666 less the umask) when it does not exist: through a temporary
// file renamed into place, so that the file never holds a partial text.
// An existing file is replaced as replace_file_content replaces it.
Expected<void> write_file_content(const std::string& path, std::string_view text);

namespace detail {

// Replaces the content of the regular file at `path` (no links resolved,
// no permission checks) through a named temporary file, the way
// replace_file_content does on a system without unnamed ones; for tests.
Expected<void> replace_file_content_named(const std::string& path, std::string_view text);

} // namespace detail

} // namespace kel
