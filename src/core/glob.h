// Compiled glob patterns matched against file names and absolute paths.
//
// Glob syntax: `*` matches any run of characters and `?` any one character,
// both including `/`; `**` as a whole path component matches across
// directories; `[...]` and `[!...]` are character classes (ranges with `-`);
// `{a,b}` are alternatives (not nested); a backslash escapes the next
// character. Matching is case-sensitive. A glob written with a leading "./"
// means the same without it; one written with a trailing "/" matches
// directories only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kel {

// One compiled glob: a name matcher (the glob as written) and a full-path
// matcher (the glob anchored at its base directory).
class PathPattern {
public:
    // Compiles `glob` with `base_directory` as the anchor of its full-path
    // matcher (unused when the glob itself begins with "/"). The error's
    // context is `invalid glob pattern "<glob>"`.
    static Expected<PathPattern> compile(std::string_view glob, std::string_view base_directory);

    // True when the name matcher matches the last component of
    // `absolute_path` or the full-path matcher matches the whole of it.
    // The path must already be absolute (see `absolute_path_of`). A
    // directory-only glob matches no file.
    bool matches(std::string_view absolute_path) const;

    // True when the glob covers the directory at `absolute_path` and so
    // everything below it: the name matcher matches `name` (the directory's
    // name as the path was written; "", "." and ".." are never tested), the
    // full-path matcher matches the path, or the glob ends in "/**" and
    // what comes before matches the path.
    bool covers_directory(std::string_view absolute_path, std::string_view name) const;

    const std::string& glob() const;

    // Filled in by the core's glob module.
    struct Impl;
    std::shared_ptr<const Impl> impl;
};

// Translates a glob into an anchored RE2 pattern (UTF-8). The error's text
// is the glob matcher's own description of the fault.
Expected<std::string> glob_to_regex(std::string_view glob);

// Escapes every glob metacharacter of `text` so that it matches literally.
std::string escape_glob(std::string_view text);

// `path` joined onto `cwd` when relative, with "." components and repeated
// separators dropped; ".." and symbolic links are left alone and the file
// system is not consulted. An empty path, or a relative one when `cwd` is
// not absolute, is returned as given.
std::string absolute_path_of(std::string_view path, std::string_view cwd);

} // namespace kel
