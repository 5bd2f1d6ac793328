// Reading source and configuration files, and replacing a file's content
// so that it never holds a partial text.
#pragma once

#include <string>

#include "core/error.h"

namespace kel {

// Reads a whole regular file as UTF-8 text. The error's text is the
// operating system's description, "not a regular file" or "stream did not
// contain valid UTF-8". Never blocks on a FIFO or device.
Expected<std::string> read_text_file(const std::string& path);

// Replaces the content of the file at `path` with `text`: the text goes to
// a temporary file in the target's directory, is flushed to disk, takes the
// target's permission bits and is renamed over the target, so the file
// holds the old or the new text at every instant. A symbolic link is
// written through to its final target. A file without write permission is
// refused and left untouched, also when the process could override the
// permission bits. The error's text is the operating system's description.
Expected<void> replace_file_content(const std::string& path, std::string_view text);

} // namespace kel
