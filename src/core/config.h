// The resolved configuration of one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/glob.h"

namespace kel {

struct PerFileIgnore {
    PathPattern pattern;
    std::vector<std::string> selectors;
};

struct Config {
    std::optional<std::vector<std::string>> select;
    std::vector<std::string> ignore;
    std::vector<std::string> exclude;
    // key glob -> selectors; unordered, nothing depends on its order
    std::vector<std::pair<std::string, std::vector<std::string>>> per_file_ignores;
    std::vector<std::string> action_verbs;
    std::optional<std::uint64_t> module_line_limit;
    std::optional<std::uint64_t> test_module_line_limit;
    std::vector<PathPattern> exclude_patterns;
    std::vector<PerFileIgnore> per_file_ignore_patterns;

    // Operations (discover, apply_cli_overrides, is_code_enabled_for_path)
    // are declared by the core's config module below this record.
};

} // namespace kel
