// The resolved configuration of one run: discovery of the configuration
// file, command-line overrides and rule selection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/glob.h"

namespace kel {

struct PerFileIgnore {
    PathPattern pattern;
    std::vector<std::string> selectors;
};

// The command-line options folded into a `Config`.
struct CliOverrides {
    std::optional<std::uint64_t> module_line_limit;
    std::optional<std::uint64_t> test_module_line_limit;
    std::vector<std::string> select;
    std::vector<std::string> extend_select;
    std::vector<std::string> ignore;
    std::vector<std::string> exclude;
};

struct Config {
    // The configuration file's path as messages show it; empty for the
    // built-in defaults.
    std::string source;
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

    // Searches `start` and then each parent directory for `.kel.toml`,
    // `kel.toml` or a `pyproject.toml` holding `[tool.kel]`; the nearest
    // wins. Returns the built-in defaults when none is found.
    static Expected<Config> discover(const std::filesystem::path& start);

    // Reads the one configuration file at `path` (relative to `cwd`), as
    // discover reads a file it finds: a `pyproject.toml` by its name, globs
    // anchored at the file's directory. A `pyproject.toml` without
    // `[tool.kel]` gives the defaults.
    static Expected<Config> load(const std::string& path, std::string_view cwd);

    // Reads one configuration document; `pyproject` selects the
    // `[tool.kel]` form. Returns nullopt for a pyproject document without
    // that table. `source_name` is the document's name for the TOML reader.
    // Globs are not compiled here. The error is the reader's message with
    // its line and column, without the file's context.
    static Expected<std::optional<Config>> parse(std::string_view text, bool pyproject,
                                                 std::string_view source_name);

    // Folds the command-line options in; `cwd` anchors the `--exclude` globs.
    Expected<void> apply_cli_overrides(const CliOverrides& overrides, const std::filesystem::path& cwd,
                                       std::span<const std::string_view> default_codes);

    // Whether a finding with `code` in the file at `absolute_path` is kept.
    bool is_code_enabled_for_path(std::string_view code, const std::filesystem::path& absolute_path,
                                  std::span<const std::string_view> default_codes) const;
    // The same without the per-file ignores: `select` (or the defaults) and
    // `ignore` alone.
    bool is_code_selected(std::string_view code, std::span<const std::string_view> default_codes) const;
};

// One warning line (with its newline) for each selector that matches none
// of `codes`: those of the configuration file (`select`, `ignore`,
// `per-file-ignores`, before any command-line override), then those of
// `--select`, `--extend-select` and `--ignore`. Each line names where the
// selector came from; the same selector from the same place is named once.
// `names` says how the lines name the overrides.
struct OverrideNames {
    std::string_view select = "--select";
    std::string_view extend_select = "--extend-select";
    std::string_view ignore = "--ignore";
};
std::vector<std::string> unmatched_selector_warnings(const Config& file_config, const CliOverrides& overrides,
                                                     std::span<const std::string_view> codes,
                                                     const OverrideNames& names = {});

// Compiles a configured or command-line glob anchored at `base_directory`.
Expected<PathPattern> compile_path_pattern(std::string_view glob, const std::filesystem::path& base_directory);

// True when `selector` is "ALL" or a byte prefix of `code`.
bool selector_matches(std::string_view selector, std::string_view code);

} // namespace kel
