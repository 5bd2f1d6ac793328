#include "core/discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/glob.h"

#include "core/text.h"

namespace kel {
namespace {

struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId&) const = default;
};

// Closes a directory stream when the walk leaves it.
class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir) : dir_(dir) {}
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    ~DirectoryStream() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

std::string join_path(std::string_view directory, std::string_view name) {
    std::string out;
    out.reserve(directory.size() + 1 + name.size());
    out += directory;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

class Walker {
public:
    Walker(std::span<const std::string_view> extensions, const SkipDirectory& skip, std::vector<std::string>& result)
        : extensions_(extensions), skip_(skip), result_(result) {}

    // A path named on the command line: one that cannot be looked at (it
    // does not exist, say) is kept whatever its name, so that reading it
    // reports why.
    Expected<void> visit_root(const std::string& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            result_.push_back(path);
            return {};
        }
        return visit(path);
    }

    Expected<void> visit(const std::string& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return visit_directory(path, DirectoryId{info.st_dev, info.st_ino});
        }
        visit_file(path);
        return {};
    }

private:
    Expected<void> visit_known_directory(const std::string& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            const int error = errno;
            return Error(os_error_text(error)).context(fmt::format("reading directory {}", lossy_utf8(path)));
        }
        if (!S_ISDIR(info.st_mode)) {
            visit_file(path);
            return {};
        }
        return visit_directory(path, DirectoryId{info.st_dev, info.st_ino});
    }

    bool has_source_extension(std::string_view path) const {
        const std::optional<std::string_view> extension = path_extension(path);
        if (!extension || !is_valid_utf8(*extension)) return false;
        return std::find(extensions_.begin(), extensions_.end(), *extension) != extensions_.end();
    }

    void visit_file(const std::string& path) {
        if (has_source_extension(path)) result_.push_back(path);
    }

    Expected<void> visit_directory(const std::string& path, DirectoryId id) {
        // A directory already on the walk path is a link cycle: entering it
        // again would never end.
        if (std::find(walk_path_.begin(), walk_path_.end(), id) != walk_path_.end()) return {};
        if (skip_ && skip_(path)) return {};
        DirectoryStream dir(::opendir(path.c_str()));
        if (dir.get() == nullptr) {
            const int error = errno;
            return Error(os_error_text(error)).context(fmt::format("reading directory {}", lossy_utf8(path)));
        }
        walk_path_.push_back(id);
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                const int error = errno;
                if (error == 0) break;
                walk_path_.pop_back();
                return Error(os_error_text(error)).context(fmt::format("reading an entry in {}", lossy_utf8(path)));
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (entry->d_type == DT_REG) {
                // A regular file needs no status call to know it is not a
                // directory, and no path unless it is a source file.
                if (has_source_extension(name)) result_.push_back(join_path(path, name));
                continue;
            }
            // An entry the listing says is a directory is walked as one:
            // when it cannot even be looked at (its path is past the
            // system's limit, say) that is the error of a directory that
            // cannot be opened, not a file that is not a source.
            const std::string entry_path = join_path(path, name);
            if (auto visited = entry->d_type == DT_DIR ? visit_known_directory(entry_path) : visit(entry_path);
                !visited) {
                walk_path_.pop_back();
                return visited;
            }
        }
        walk_path_.pop_back();
        return {};
    }

    std::span<const std::string_view> extensions_;
    const SkipDirectory& skip_;
    std::vector<std::string>& result_;
    std::vector<DirectoryId> walk_path_;
};

// One component of a path for ordering: the root sorts before "." and
// ".." which sort before every named component.
struct Component {
    enum Kind { Root, Current, Parent, Normal } kind;
    std::string_view text;
};

// Iterates the components of a path: repeated separators collapse, "."
// is kept only as the first component of a relative path, and a trailing
// separator is ignored.
class ComponentIterator {
public:
    explicit ComponentIterator(std::string_view path) : path_(path) {}

    std::optional<Component> next() {
        if (pos_ == 0 && !path_.empty() && path_.front() == '/') {
            pos_ = 1;
            first_ = false;
            return Component{Component::Root, "/"};
        }
        while (pos_ < path_.size()) {
            std::size_t slash = path_.find('/', pos_);
            if (slash == std::string_view::npos) slash = path_.size();
            const std::string_view part = path_.substr(pos_, slash - pos_);
            pos_ = slash + 1;
            const bool first = first_;
            first_ = false;
            if (part.empty()) continue;
            if (part == ".") {
                if (first) return Component{Component::Current, part};
                continue;
            }
            if (part == "..") return Component{Component::Parent, part};
            return Component{Component::Normal, part};
        }
        return std::nullopt;
    }

private:
    std::string_view path_;
    std::size_t pos_ = 0;
    bool first_ = true;
};

} // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
    // The last component, ignoring trailing separators and "." components.
    while (true) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        if (path == "." || path.ends_with("/.")) {
            path.remove_suffix(1);
            if (path.empty()) return std::nullopt;
            continue;
        }
        break;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool path_less(std::string_view a, std::string_view b) {
    ComponentIterator left(a);
    ComponentIterator right(b);
    while (true) {
        const std::optional<Component> x = left.next();
        const std::optional<Component> y = right.next();
        if (!x || !y) return !x && y.has_value();
        if (x->kind != y->kind) return x->kind < y->kind;
        if (x->kind != Component::Normal) continue;
        if (const int order = x->text.compare(y->text); order != 0) return order < 0;
    }
}

namespace {

// The path's components in a form whose bytewise order is that of
// `path_less`: each component as its kind, the text of a named one, and a
// NUL, which sorts a component before every longer one it begins.
std::string order_key(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 8);
    ComponentIterator components(path);
    while (const std::optional<Component> component = components.next()) {
        key += static_cast<char>(1 + component->kind);
        if (component->kind == Component::Normal) key += component->text;
        key += '\0';
    }
    return key;
}

} // namespace

void sort_paths(std::vector<std::string>& paths) {
    const bool has_nul = std::any_of(paths.begin(), paths.end(),
                                     [](const std::string& path) { return path.find('\0') != std::string::npos; });
    if (has_nul) {
        std::stable_sort(paths.begin(), paths.end(),
                         [](const std::string& a, const std::string& b) { return path_less(a, b); });
        return;
    }
    // Each path's key is made once instead of walking both paths' components
    // at every comparison; equal keys keep the paths' order.
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) keyed.emplace_back(order_key(paths[i]), i);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (auto& [key, index] : keyed) sorted.push_back(std::move(paths[index]));
    paths.swap(sorted);
}

bool skips_a_written_parent(const std::string& path, const SkipDirectory& skip, std::string_view base) {
    if (!skip) return false;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        std::string parent = path.substr(0, slash);
        if (!base.empty()) {
            const std::string absolute = absolute_path_of(parent, base);
            const bool below = absolute.size() > base.size() && absolute.starts_with(base) &&
                               (base.back() == '/' || absolute[base.size()] == '/');
            if (!below) continue;
        }
        if (skip(parent)) return true;
    }
    return false;
}

Expected<std::vector<std::string>> collect_source_files(std::span<const std::string> paths,
                                                         std::span<const std::string_view> extensions,
                                                         const SkipDirectory& skip, std::string_view base) {
    std::vector<std::string> result;
    Walker walker(extensions, skip, result);
    for (const std::string& path : paths) {
        if (skips_a_written_parent(path, skip, base)) continue;
        if (auto visited = walker.visit_root(path); !visited) return std::move(visited).error();
    }
    sort_paths(result);
    return result;
}

} // namespace kel
