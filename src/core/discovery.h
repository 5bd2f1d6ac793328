// Source discovery: the command-line paths turned into the sorted list of
// source files.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kel {

// Given a directory's path as walked, whether the walk leaves it out with
// everything below it.
using SkipDirectory = std::function<bool(const std::string& path)>;

// Walks `paths` (directories recursively, following links) and returns the
// files whose extension is one of `extensions`, sorted component-wise. A
// directory that `skip` names is not entered, so nothing below it is
// collected or can fail the walk; a command-line path with such a
// directory on its way, as written, is left out as well (of those, only
// the directories below `base` count when it is given, see
// skips_a_written_parent).
// Paths are kept as walked: not made absolute, canonical or unique. A named
// path that cannot be looked at (one that does not exist) is kept as it is,
// whatever its extension, so that reading it fails with the reason.
Expected<std::vector<std::string>> collect_source_files(std::span<const std::string> paths,
                                                         std::span<const std::string_view> extensions,
                                                         const SkipDirectory& skip = {},
                                                         std::string_view base = {});

// Whether `skip` names a directory on the way to `path` as written ("a"
// and "a/b" for "a/b/c.py"). With a `base` (an absolute directory, such as
// the working directory) only the directories below it are asked, so that
// an exclude named like a directory above the tree ("src" for a project in
// /usr/src/app) leaves the tree alone, whether it is named "." or by its
// absolute path.
bool skips_a_written_parent(const std::string& path, const SkipDirectory& skip, std::string_view base = {});

// The extension of the path's last component (after its last dot), or
// nullopt when it has none; a name that begins with its only dot has none.
std::optional<std::string_view> path_extension(std::string_view path);

// Orders paths component by component, each component compared as bytes.
bool path_less(std::string_view a, std::string_view b);

// Sorts paths with `path_less`, keeping equal paths in their order.
void sort_paths(std::vector<std::string>& paths);

} // namespace kel
