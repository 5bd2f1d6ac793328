/*
 * Decodes `file:` URIs into paths and decides which paths lie inside a set of canonical
 * directories. `set` fills the list, and `resolve` makes a named path canonical before `root_of`
 * compares it with that list component by component, so links and ".." are gone when the
 * comparison is made. The list keeps the order given, because its first entry is the base for
 * relative paths.
 */
#include "server/mcp/roots.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/text.h"

namespace kel::mcp {

namespace {

// Gives -1 for a character that is no hex digit, which the caller tests before combining two
// digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether `path` is `root` or lies below it; both canonical.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    // Whole components are compared, not characters: "/a/bc" is not within "/a/b", since "bc"
    // differs from "b".
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // A root given with a trailing slash ends in an empty component.
        if (r->empty() && std::next(r) == root.end()) return true;
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return std::nullopt;
    std::string lowered(uri.substr(0, scheme.size()));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (lowered != scheme) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    // Only a local file: an empty authority or "localhost".
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with('/')) return std::nullopt;
    // The query and fragment are cut before decoding, so an escaped "%3F" still yields a "?" in
    // the path.
    if (const std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must be there: "/a%2" ends too early and is refused.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hex_value(rest[i + 1]);
        const int low = hex_value(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%20" this is 2 * 16 + 0 = 32, a space.
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return std::nullopt;
        path += byte;
        i += 2;
    }
    return path;
}

void Roots::set(const std::vector<std::filesystem::path>& directories) {
    directories_.clear();
    for (const std::filesystem::path& directory : directories) {
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::canonical(directory, error);
        // The check runs on the canonical path, so a link to a directory counts as that directory.
        if (error || !std::filesystem::is_directory(canonical, error) || error) continue;
        // Two spellings of one directory are equal once canonical, and only the first keeps its
        // place.
        if (std::find(directories_.begin(), directories_.end(), canonical) == directories_.end()) {
            directories_.push_back(std::move(canonical));
        }
    }
}

bool Roots::contains(const std::filesystem::path& canonical) const { return root_of(canonical).has_value(); }

std::optional<std::filesystem::path> Roots::root_of(const std::filesystem::path& canonical) const {
    // The innermost root, so that a path is shown relative to the nearest.
    std::optional<std::filesystem::path> best;
    for (const std::filesystem::path& root : directories_) {
        if (!is_within(canonical, root)) continue;
        // The distance counts components: "/a/b" has three and beats "/a" with two.
        if (!best || std::distance(root.begin(), root.end()) > std::distance(best->begin(), best->end())) best = root;
    }
    return best;
}

Expected<RootedPath> Roots::resolve(std::string_view path) const {
    const std::string shown_path = lossy_utf8(path);
    if (path.empty()) return Error("an empty path");
    // System calls end a path at the first NUL, so the path opened would not be the one named.
    if (path.find('\0') != std::string_view::npos) return Error(fmt::format("`{}`: a path holds no NUL byte", shown_path));
    if (directories_.empty()) return Error(fmt::format("`{}` is outside the roots: there are none", shown_path));
    const std::filesystem::path given{std::string(path)};
    const std::filesystem::path joined = given.is_absolute() ? given : directories_.front() / given;
    std::error_code error;
    // This needs the path to exist, and it follows links before `root_of` judges where the path
    // lies.
    std::filesystem::path canonical = std::filesystem::canonical(joined, error);
    if (error) return Error(fmt::format("`{}`: {}", shown_path, error.message()));
    const std::optional<std::filesystem::path> root = root_of(canonical);
    if (!root) return Error(fmt::format("`{}` is outside the roots ({})", shown_path, describe()));
    RootedPath rooted{canonical, *root, std::string(path)};
    if (!given.is_absolute()) {
        // Named as the command line run from the first root names it.
        rooted.shown = given.lexically_normal().string();
        while (rooted.shown.size() > 1 && rooted.shown.back() == '/') rooted.shown.pop_back();
    }
    return rooted;
}

std::string Roots::describe() const {
    std::string out;
    for (const std::filesystem::path& root : directories_) {
        if (!out.empty()) out += ", ";
        out += lossy_utf8(root.string());
    }
    return out;
}

} // namespace kel::mcp
