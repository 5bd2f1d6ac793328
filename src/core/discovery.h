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
// directory on its way, as written, is left out as well.
// Paths are kept as walked: not made absolute, canonical or unique. A named
// path that cannot be looked at (one that does not exist) is kept as it is,
// whatever its extension, so that reading it fails with the reason.
Expected<std::vector<std::string>> collect_source_files(std::span<const std::string> paths,
                                                         std::span<const std::string_view> extensions,
                                                         const SkipDirectory& skip = {});

// The extension of the path's last component (after its last dot), or
// nullopt when it has none; a name that begins with its only dot has none.
std::optional<std::string_view> path_extension(std::string_view path);

// Orders paths component by component, each component compared as bytes.
bool path_less(std::string_view a, std::string_view b);

// Sorts paths with `path_less`, keeping equal paths in their order.
void sort_paths(std::vector<std::string>& paths);

} // namespace kel
