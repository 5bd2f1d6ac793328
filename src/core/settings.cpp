/*
 * Turns a resolved configuration into text. Three TOML tables are filled in turn and printed one
 * after another, with a comment line above each: the configuration file, the settings, and the
 * rules left after select and ignore are applied. They stay separate because toml++ keeps a
 * table's keys sorted, so a single table could hold neither this order nor the comments between
 * the parts.
 */
#include "core/settings.h"

#include <algorithm>
#include <sstream>

#include <toml++/toml.h>

#include "core/text.h"

namespace kel {
namespace {

// Order and duplicates are kept. Bytes that are not UTF-8 become U+FFFD, since a TOML document has
// to be valid UTF-8.
template <class Strings>
toml::array string_array(const Strings& strings) {
    toml::array array;
    for (const auto& text : strings) array.push_back(lossy_utf8(text));
    return array;
}

// The defaults that the front end applies when no limit is configured.
constexpr std::uint64_t kModuleLineLimit = 500;
constexpr std::uint64_t kTestModuleLineLimit = 2000;

std::string toml_text(const toml::table& table) {
    std::ostringstream out;
    // With no flags set, multi-line strings are off, so a line break inside a value is printed as
    // an escape.
    out << toml::toml_formatter(table, toml::format_flags::none);
    return std::move(out).str();
}

} // namespace

std::string describe_settings(const Config& config, std::span<const std::string_view> default_codes,
                              std::span<const std::string_view> catalogue) {
    toml::table source;
    if (config.source.empty()) {
        source.insert("config-file", false);
    } else {
        source.insert("config-file", config.source);
    }

    toml::table table;
    // A select list that is present but empty prints as an empty array and activates no rule; the
    // defaults apply just when there is no list.
    if (config.select) {
        table.insert("select", string_array(*config.select));
    } else {
        table.insert("select", string_array(default_codes));
    }
    table.insert("ignore", string_array(config.ignore));
    std::vector<std::string> excludes;
    for (const PathPattern& pattern : config.exclude_patterns) excludes.push_back(pattern.glob());
    table.insert("exclude", string_array(excludes));
    toml::table per_file;
    for (const auto& [glob, selectors] : config.per_file_ignores) per_file.insert(lossy_utf8(glob), string_array(selectors));
    table.insert("per-file-ignores", std::move(per_file));
    table.insert("action-verbs", string_array(config.action_verbs));
    // TOML integers are signed 64-bit, hence the cast.
    table.insert("module-line-limit", static_cast<std::int64_t>(config.module_line_limit.value_or(kModuleLineLimit)));
    table.insert("test-module-line-limit",
                 static_cast<std::int64_t>(config.test_module_line_limit.value_or(kTestModuleLineLimit)));

    std::vector<std::string_view> reported;
    for (const std::string_view code : catalogue) {
        const auto matches = [code](const std::string& selector) { return selector_matches(selector, code); };
        // Select entries go through selector_matches, while a default code has to equal the code
        // exactly.
        const bool active = config.select ? std::any_of(config.select->begin(), config.select->end(), matches)
                                          : std::find(default_codes.begin(), default_codes.end(), code) !=
                                                default_codes.end();
        // Ignore wins: a code matched by both lists is left out.
        if (active && std::none_of(config.ignore.begin(), config.ignore.end(), matches)) reported.push_back(code);
    }
    toml::table rules;
    rules.insert("rules", string_array(reported));

    return "# The configuration file in use (false: none, the built-in defaults).\n" + toml_text(source) +
           "\n\n# The settings, with the command line folded in and defaults filled in.\n" + toml_text(table) +
           "\n\n# The rules reported (per-file ignores aside).\n" + toml_text(rules) + "\n";
}

} // namespace kel
