/*
 * Finds, reads and applies the TOML configuration, then answers whether a rule code is selected,
 * overall or for one path. Config::discover and Config::load each pick a file and pass it to
 * read_config_file, which calls Config::parse and then compiles the globs against the file's
 * directory. Inside parse, the kConfigKeys table pairs each permitted key with the function that
 * reads its value into a Config field. Command-line options are folded in afterwards by
 * apply_cli_overrides, which replaces or extends what the file gave. Failures come back as
 * Expected errors: TOML faults get their line and column where they are found, and
 * read_config_file adds the file's name.
 */
#include "core/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/file_io.h"
#include "core/glob.h"
#include "core/text.h"

namespace kel {
namespace {

// The order is the precedence inside one directory: discover tries the names from left to right,
// so a `.kel.toml` hides a `kel.toml` beside it.
constexpr std::array<std::string_view, 3> kConfigFileNames = {".kel.toml", "kel.toml", "pyproject.toml"};


// A TOML reader's error: the description with the line and column it is at.
Error toml_error(std::string_view description, const toml::source_region& where) {
    return Error(fmt::format("TOML parse error at line {}, column {}: {}", where.begin.line, where.begin.column,
                             description));
}

std::string_view type_name(const toml::node& node) {
    // There is no default case; a type outside the listed ones falls through to the generic text
    // after the switch.
    switch (node.type()) {
        case toml::node_type::none: return "nothing";
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a floating-point number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
    }
    return "a value";
}

// The position reported is that of the offending value, not of its key.
Error type_error(std::string_view key, std::string_view expected, const toml::node& found) {
    return toml_error(fmt::format("invalid type for `{}`: expected {}, found {}", key, expected, type_name(found)),
                      found.source());
}

// One element of the wrong type fails the whole array, and the error points at that element. Empty
// strings are dropped silently, so `[""]` gives the same result as `[]`.
Expected<std::vector<std::string>> read_string_array(std::string_view key, const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr) return type_error(key, "an array of strings", node);
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const toml::node& element : *array) {
        const auto* text = element.as_string();
        if (text == nullptr) {
            return toml_error(fmt::format("invalid type for an element of `{}`: expected a string, found {}", key,
                                          type_name(element)),
                              element.source());
        }
        // An empty selector would match every code, an empty glob nothing.
        if (!text->get().empty()) out.push_back(text->get());
    }
    return out;
}

// Zero is accepted as a limit; only negative numbers and non-integers are refused.
Expected<std::uint64_t> read_limit(std::string_view key, const toml::node& node) {
    const auto* integer = node.as_integer();
    if (integer == nullptr) return type_error(key, "a non-negative integer", node);
    const std::int64_t value = integer->get();
    if (value < 0) {
        return toml_error(
            fmt::format("invalid value for `{}`: expected a non-negative integer, found {}", key, value),
            node.source());
    }
    // The cast loses nothing: the value is known to be non-negative, and every non-negative int64
    // fits in a uint64.
    return static_cast<std::uint64_t>(value);
}

// The entries of `table` in the order their keys appear in the document
// (the table itself keeps them sorted by name), so that of several faults
// the first one in the file is reported.
std::vector<std::pair<const toml::key*, const toml::node*>> in_document_order(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    entries.reserve(table.size());
    // The entries are borrowed pointers into `table`, so they must not outlive it.
    for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& x = a.first->source().begin;
        const toml::source_position& y = b.first->source().begin;
        // The column decides between keys on one line, as in an inline table: in `{ b = [], a = []
        // }` the key `b` comes first, although the table itself iterates `a` first.
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    return entries;
}

// Reads a value with `Read` into a field of the configuration, replacing it:
// a key's reader as the table below lists it.
template <auto Field, auto Read>
Expected<void> read_into(std::string_view key, const toml::node& node, Config& config) {
    auto value = Read(key, node);
    if (!value) return std::move(value).error();
    // The field is assigned only after a successful read. For an optional field, a key that is
    // present sets it even when the value is empty, so `select = []` is an empty selection, which
    // is_code_selected tells apart from a missing `select`.
    config.*Field = std::move(*value);
    return {};
}

Expected<void> read_per_file_ignores(std::string_view key, const toml::node& node, Config& config) {
    const toml::table* entries = node.as_table();
    if (entries == nullptr) return type_error(key, "a table of arrays of strings", node);
    for (const auto& [glob, selectors] : in_document_order(*entries)) {
        auto value = read_string_array(fmt::format("per-file-ignores.{}", glob->str()), *selectors);
        if (!value) return std::move(value).error();
        // Only the glob's text is stored here; compile_file_globs turns it into a pattern once the
        // anchoring directory is known.
        config.per_file_ignores.emplace_back(std::string(glob->str()), std::move(*value));
    }
    return {};
}

// One configuration key: its name and what reads its value into `Config`.
struct ConfigKey {
    std::string_view name;
    Expected<void> (*read)(std::string_view key, const toml::node& node, Config& config);
};

// Every key a configuration table may hold, in the order the unknown-key
// message lists them.
constexpr ConfigKey kConfigKeys[] = {
    {"select", read_into<&Config::select, read_string_array>},
    {"ignore", read_into<&Config::ignore, read_string_array>},
    {"exclude", read_into<&Config::exclude, read_string_array>},
    {"per-file-ignores", read_per_file_ignores},
    {"action-verbs", read_into<&Config::action_verbs, read_string_array>},
    {"module-line-limit", read_into<&Config::module_line_limit, read_limit>},
    {"test-module-line-limit", read_into<&Config::test_module_line_limit, read_limit>},
};

// Built from kConfigKeys, so a key added to that table shows up in the unknown-field message
// without a change here.
std::string allowed_keys_text() {
    std::string text = "one of ";
    for (std::size_t i = 0; i < std::size(kConfigKeys); ++i) {
        if (i != 0) text += ", ";
        text += fmt::format("`{}`", kConfigKeys[i].name);
    }
    return text;
}

// Maps the configuration table onto `config`; only the keys of kConfigKeys
// are allowed.
Expected<void> read_config_table(const toml::table& table, Config& config) {
    // Stops at the first fault in document order. `config` may then be partly filled, which does
    // no harm because Config::parse discards it on error.
    for (const auto& [key_pointer, node_pointer] : in_document_order(table)) {
        const toml::key& key = *key_pointer;
        const std::string_view name = key.str();
        const auto known = std::find_if(std::begin(kConfigKeys), std::end(kConfigKeys),
                                        [&](const ConfigKey& entry) { return entry.name == name; });
        if (known == std::end(kConfigKeys)) {
            return toml_error(fmt::format("unknown field `{}`, expected {}", name, allowed_keys_text()),
                              key.source());
        }
        if (auto read = known->read(name, *node_pointer, config); !read) return read;
    }
    return {};
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string out(directory);
    // The separator is added only when missing, so "/" and "kel.toml" give "/kel.toml" and not
    // "//kel.toml". An empty directory is treated as the root.
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// The parent of an absolute directory path; nullopt at the root.
std::optional<std::string> parent_directory(std::string_view directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    const std::size_t slash = directory.rfind('/');
    // The explicit test for "/" is what ends the upward walk: its only slash is at index 0, so the
    // next line would return "/" again and discover would loop forever. A relative name without a
    // slash has no parent either.
    if (slash == std::string_view::npos || directory == "/") return std::nullopt;
    // For "/a" the slash is at index 0 and the substring before it would be empty, so the root is
    // spelled out.
    if (slash == 0) return std::string("/");
    return std::string(directory.substr(0, slash));
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as one. Any stat failure,
    // not just a missing file, gives false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Appends to the pattern lists without clearing them, so it is meant to run once on a freshly
// parsed Config. The glob texts and their selectors are copied rather than moved, because
// unmatched_selector_warnings still reads per_file_ignores.
Expected<void> compile_file_globs(Config& config, const std::filesystem::path& base) {
    for (const std::string& glob : config.exclude) {
        auto pattern = compile_path_pattern(glob, base);
        if (!pattern) return std::move(pattern).error();
        config.exclude_patterns.push_back(std::move(*pattern));
    }
    for (const auto& [glob, selectors] : config.per_file_ignores) {
        auto pattern = compile_path_pattern(glob, base);
        if (!pattern) return std::move(pattern).error();
        config.per_file_ignore_patterns.push_back(PerFileIgnore{std::move(*pattern), selectors});
    }
    return {};
}

} // namespace

bool selector_matches(std::string_view selector, std::string_view code) {
    // "E5" matches "E501", but "E501" does not match "E5". An empty selector is a prefix of every
    // code, which is why read_string_array drops empty strings.
    return selector == "ALL" || code.starts_with(selector);
}

Expected<PathPattern> compile_path_pattern(std::string_view glob, const std::filesystem::path& base_directory) {
    return PathPattern::compile(glob, base_directory.native());
}

namespace {

// The deepest key path a configuration may hold. The TOML reader builds one
// nested table per component of a dotted key or table header, recursively,
// so a hostile file with tens of thousands of components would exhaust the
// stack; such a file is refused before it is read.
constexpr std::size_t kMaxKeyDepth = 128;

// Finds a dotted key or table header with more than kMaxKeyDepth components.
// Strings and comments are skipped; the dot count restarts at every
// delimiter, so the dots of numbers, dates and strings in values never add up.
std::optional<std::size_t> find_deep_key(std::string_view text) {
    std::size_t dots = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            dots = 0;
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            // Three equal quotes open a multi-line string. An empty string such as `""` followed
            // by something else is not triple; it closes on its second quote.
            const bool triple = text.substr(i, 3) == std::string(3, c);
            const std::size_t open = triple ? 3 : 1;
            std::size_t j = i + open;
            while (j < text.size()) {
                // Only double-quoted strings have escapes, so `\"` does not close one. In a
                // single-quoted string the backslash is an ordinary character.
                if (c == '"' && text[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (text[j] == '\n') {
                    if (!triple) break;
                    ++line;
                }
                if (text[j] == c && (!triple || text.substr(j, 3) == std::string(3, c))) break;
                ++j;
            }
            // Leaves `i` on the last character of the closing quotes, since the loop's own
            // increment moves past it. The clamp covers an unterminated string, where `j` can run
            // beyond the end. `dots` is left alone because a quoted part may sit inside a key:
            // `a."b.c".d` counts two dots, for three components.
            i = std::min(text.size(), j + open) - 1;
        } else if (c == '.') {
            // A key of n components has n - 1 dots, so the 128th dot means 129 components, the
            // first count over the limit.
            if (++dots >= kMaxKeyDepth) return line;
        } else if (c == '=' || c == ',' || c == '{' || c == '}' || c == '[' || c == ']') {
            dots = 0;
        }
    }
    return std::nullopt;
}

} // namespace

Expected<std::optional<Config>> Config::parse(std::string_view text, bool pyproject, std::string_view source_name) {
    // Has to run before toml::parse, because the recursion it guards against happens inside that
    // call.
    if (const std::optional<std::size_t> line = find_deep_key(text)) {
        return Error(fmt::format("TOML parse error at line {}: keys nest more than {} levels deep", *line,
                                 kMaxKeyDepth));
    }
    toml::table document;
    // The TOML library reports syntax errors by throwing; they are turned into an Error here so
    // that callers deal with Expected alone.
    try {
        document = toml::parse(text, source_name);
    } catch (const toml::parse_error& error) {
        return toml_error(error.description(), error.source());
    }
    // Outside the pyproject form the whole document is the configuration table, so its top-level
    // keys are checked against kConfigKeys directly.
    const toml::table* table = &document;
    if (pyproject) {
        const toml::node* tool = document.get("tool");
        // A missing `tool` or `tool.kel` is not an error but "no configuration here", which lets
        // discover keep searching. A `tool` or `tool.kel` that exists without being a table is an
        // error.
        if (tool == nullptr) return std::optional<Config>();
        if (!tool->is_table()) return type_error("tool", "a table", *tool);
        const toml::node* kel = tool->as_table()->get("kel");
        if (kel == nullptr) return std::optional<Config>();
        if (!kel->is_table()) return type_error("tool.kel", "a table", *kel);
        table = kel->as_table();
    }
    Config config;
    if (auto read = read_config_table(*table, config); !read) return std::move(read).error();
    return std::optional<Config>(std::move(config));
}

namespace {

// Reads the configuration file at `path` (in `directory`, named `name`):
// nullopt for a pyproject.toml without `[tool.kel]`; otherwise the
// configuration with its globs anchored at `directory`.
Expected<std::optional<Config>> read_config_file(const std::string& path, std::string_view directory,
                                                 std::string_view name) {
    // Used for messages only; the file is opened with the original bytes of `path`, which need not
    // be valid UTF-8.
    const std::string shown = lossy_utf8(path);
    auto text = read_text_file(path);
    if (!text) return std::move(text).error().context(fmt::format("reading {}", shown));
    // The form is chosen by the exact file name, so a file called `my-pyproject.toml` is read as a
    // plain configuration.
    auto parsed = Config::parse(*text, name == "pyproject.toml", shown);
    if (!parsed) return std::move(parsed).error().context(fmt::format("parsing {}", shown));
    if (!parsed->has_value()) return std::optional<Config>();
    Config config = std::move(**parsed);
    config.source = shown;
    if (auto compiled = compile_file_globs(config, std::string(directory)); !compiled) {
        return std::move(compiled).error();
    }
    return std::optional<Config>(std::move(config));
}

} // namespace

Expected<Config> Config::discover(const std::filesystem::path& start) {
    std::optional<std::string> directory = start.native();
    while (directory) {
        for (const std::string_view name : kConfigFileNames) {
            const std::string path = join_path(*directory, name);
            // Anything that is not a regular file, such as a directory named `kel.toml`, is passed
            // over and the search goes on.
            if (!is_regular_file(path)) continue;
            auto config = read_config_file(path, *directory, name);
            // A file that is found but cannot be read or parsed ends the search with its error;
            // there is no fallback to another name or a parent directory.
            if (!config) return std::move(config).error();
            // An empty result comes only from a pyproject.toml without the table; the search then
            // continues in the parent directory.
            if (config->has_value()) return std::move(**config);
        }
        directory = parent_directory(*directory);
    }
    return Config();
}

Expected<Config> Config::load(const std::string& path, std::string_view cwd) {
    const std::string absolute = absolute_path_of(path, cwd);
    const std::size_t slash = absolute.rfind('/');
    // For a file directly under the root, such as "/kel.toml", the text before the slash is empty,
    // so the directory is given as "/".
    const std::string directory = slash == 0 ? "/" : absolute.substr(0, slash);
    const std::string_view name = std::string_view(absolute).substr(slash + 1);
    // Only a path that exists but is not a regular file is refused here. One that access cannot
    // find goes on to read_config_file, whose read reports the reason.
    if (!is_regular_file(absolute) && ::access(absolute.c_str(), F_OK) == 0) {
        return Error("not a regular file").context(fmt::format("reading {}", lossy_utf8(path)));
    }
    auto config = read_config_file(path, directory, name);
    if (!config) return std::move(config).error();
    if (!config->has_value()) {
        // A pyproject.toml without the table: the defaults, from that file.
        Config defaults;
        defaults.source = lossy_utf8(path);
        return defaults;
    }
    return std::move(**config);
}

// `select` and the two limits replace the file's values, while `ignore` and `exclude` add to them.
// Running it twice would append the additions twice, and an error from a glob leaves the earlier
// overrides in place.
Expected<void> Config::apply_cli_overrides(const CliOverrides& overrides, const std::filesystem::path& cwd,
                                           std::span<const std::string_view> default_codes) {
    if (!overrides.select.empty()) select = overrides.select;
    if (overrides.module_line_limit) module_line_limit = overrides.module_line_limit;
    if (overrides.test_module_line_limit) test_module_line_limit = overrides.test_module_line_limit;
    if (!overrides.extend_select.empty()) {
        // Once `select` is set, is_code_selected no longer looks at the defaults, so they are
        // copied in before being extended. With defaults {"A1"} and an extension "B", the result
        // is {"A1", "B"}; without this step only "B" would remain. It follows the `select`
        // override so that the extension adds to the new selection.
        if (!select) select.emplace(default_codes.begin(), default_codes.end());
        select->insert(select->end(), overrides.extend_select.begin(), overrides.extend_select.end());
    }
    ignore.insert(ignore.end(), overrides.ignore.begin(), overrides.ignore.end());
    for (const std::string& glob : overrides.exclude) {
        auto pattern = compile_path_pattern(glob, cwd);
        if (!pattern) return std::move(pattern).error();
        // Only the compiled pattern is kept; the `exclude` texts still hold just the file's globs,
        // which are anchored elsewhere.
        exclude_patterns.push_back(std::move(*pattern));
    }
    return {};
}

namespace {

// The selector as a warning shows it: valid UTF-8, control characters escaped.
std::string shown_selector(std::string_view selector) {
    std::string out;
    for (const char ch : lossy_utf8(selector)) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else {
            out += ch;
        }
    }
    return out;
}

bool matches_some_code(std::string_view selector, std::span<const std::string_view> codes) {
    return std::any_of(codes.begin(), codes.end(),
                       [selector](std::string_view code) { return selector_matches(selector, code); });
}

} // namespace

std::vector<std::string> unmatched_selector_warnings(const Config& file_config, const CliOverrides& overrides,
                                                     std::span<const std::string_view> codes,
                                                     const OverrideNames& names) {
    std::vector<std::string> lines;
    // The selectors are views into `file_config` and `overrides`, which outlive this call. The
    // source is stored as a string because the callers below pass temporaries.
    std::vector<std::pair<std::string_view, std::string>> seen;
    const auto check = [&](const std::string& selector, const std::string& source) {
        if (matches_some_code(selector, codes)) return;
        // Source and selector are compared together, so the same selector from the file and from
        // the command line gives two warnings.
        if (std::find(seen.begin(), seen.end(), std::pair<std::string_view, std::string>(selector, source)) !=
            seen.end()) {
            return;
        }
        seen.emplace_back(selector, source);
        std::string line = fmt::format("warning: selector `{}` from {} matches no rule", shown_selector(selector), source);
        std::string upper = selector;
        for (char& ch : upper) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        // The hint appears only when changing case would really help: `e501` suggests `E501` if
        // that matches a code, while an unknown `zzz` gets no hint. Only ASCII letters are raised.
        if (upper != selector && matches_some_code(upper, codes)) {
            line += fmt::format(" (codes are upper case, like `{}`)", shown_selector(upper));
        }
        line += '\n';
        lines.push_back(std::move(line));
    };
    const auto check_all = [&](const std::vector<std::string>& selectors, const std::string& source) {
        for (const std::string& selector : selectors) check(selector, source);
    };
    if (file_config.select) check_all(*file_config.select, fmt::format("`select` in {}", file_config.source));
    check_all(file_config.ignore, fmt::format("`ignore` in {}", file_config.source));
    // The source text leaves out the glob, so a selector repeated under several globs is reported
    // once.
    for (const auto& [glob, selectors] : file_config.per_file_ignores) {
        check_all(selectors, fmt::format("`per-file-ignores` in {}", file_config.source));
    }
    check_all(overrides.select, std::string(names.select));
    check_all(overrides.extend_select, std::string(names.extend_select));
    check_all(overrides.ignore, std::string(names.ignore));
    return lines;
}

bool Config::is_code_selected(std::string_view code, std::span<const std::string_view> default_codes) const {
    const auto matches = [code](const std::string& selector) { return selector_matches(selector, code); };
    if (!select) {
        // Defaults are compared as whole codes, unlike the entries of `select`, which match as
        // prefixes.
        if (std::find(default_codes.begin(), default_codes.end(), code) == default_codes.end()) return false;
    } else if (std::none_of(select->begin(), select->end(), matches)) {
        return false;
    }
    // `ignore` has the last word: with `select` "E" and `ignore` "E5", E501 is dropped and E101
    // stays. The length of the selectors plays no part.
    return std::none_of(ignore.begin(), ignore.end(), matches);
}

bool Config::is_code_enabled_for_path(std::string_view code, const std::filesystem::path& absolute_path,
                                      std::span<const std::string_view> default_codes) const {
    const auto matches = [code](const std::string& selector) { return selector_matches(selector, code); };
    if (!is_code_selected(code, default_codes)) return false;
    for (const PerFileIgnore& entry : per_file_ignore_patterns) {
        // Selectors are tested before the glob, so path matching runs only for entries that
        // concern this code.
        if (std::none_of(entry.selectors.begin(), entry.selectors.end(), matches)) continue;
        // The path must be absolute because the patterns were compiled against a base directory.
        // One matching entry is enough to drop the code, and no entry can bring back a code that
        // `select` or `ignore` excluded.
        if (entry.pattern.matches(absolute_path.native())) return false;
    }
    return true;
}

} // namespace kel
