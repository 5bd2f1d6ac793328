// The directories a tool-server client lets kel read and write, and the
// check that every path a tool touches lies inside one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kel::mcp {

// The local path named by a `file:` URI ("file:///a/b%20c" -> "/a/b c"),
// or nothing for another scheme, a remote host or a malformed escape.
std::optional<std::string> path_of_file_uri(std::string_view uri);

// A path inside the roots: where the tool reads or writes (symbolic links
// resolved), the root that holds it, and how reports name it.
struct RootedPath {
    std::filesystem::path resolved; // canonical: no link, no "." or ".."
    std::filesystem::path root;     // canonical root that holds `resolved`
    std::string shown;              // relative to `root` when given relative, else as given
};

class Roots {
public:
    // Replaces the roots. Each is made canonical; one that does not exist
    // or is no directory is left out.
    void set(const std::vector<std::filesystem::path>& directories);
    const std::vector<std::filesystem::path>& directories() const { return directories_; }
    bool empty() const { return directories_.empty(); }

    // Whether a canonical path is a root or lies below one.
    bool contains(const std::filesystem::path& canonical) const;
    // The root that holds a canonical path, or nothing.
    std::optional<std::filesystem::path> root_of(const std::filesystem::path& canonical) const;

    // Resolves a path a client named: a relative one against the first
    // root. Fails, naming the path, when it does not exist or when it, or
    // the file a link in it leads to, lies outside every root.
    Expected<RootedPath> resolve(std::string_view path) const;

    // The roots as a message lists them: "/a, /b".
    std::string describe() const;

private:
    std::vector<std::filesystem::path> directories_;
};

} // namespace kel::mcp
