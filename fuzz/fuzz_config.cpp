// Configuration reading: TOML text to Config, as discover does it (the
// first byte picks the pyproject form), then the globs are compiled, the
// command-line overrides folded in and a few findings selected.
#include <array>
#include <string>

#include "core/config.h"
#include "fuzz_support.h"

namespace {

// Plays the part of the default rule selection that callers hand to both apply_cli_overrides and
// is_code_enabled_for_path; the two calls need the same list to agree on what is selected.
constexpr std::array<std::string_view, 3> kDefaults = {"KELF01", "KELN03", "KELD04"};
// Chosen to differ against the overrides below: KELF01 is also a default, KELT04 begins with the
// added KELT, KELD01 begins with the ignored KELD0, and KELS02 matches none of them.
constexpr std::array<std::string_view, 4> kCodes = {"KELD01", "KELF01", "KELS02", "KELT04"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    if (size == 0) return 0;
    // Only the lowest bit counts, so a leading "1" (0x31) picks the pyproject form and "0" (0x30)
    // the plain one.
    const bool pyproject = (data[0] & 1) != 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);

    auto parsed = Config::parse(text, pyproject, "/w/project/kel.toml");
    if (!parsed) {
        fuzz::require(!parsed.error().message().empty(), "a configuration error has a message");
        return 0;
    }
    // The result has two layers: an error, or an optional that may be empty.
    if (!parsed->has_value()) {
        fuzz::require(pyproject, "only a pyproject document may hold no configuration");
        return 0;
    }
    Config config = std::move(**parsed);
    for (const std::string& glob : config.exclude) {
        auto pattern = compile_path_pattern(glob, "/w/project");
        // A glob that does not compile is an acceptable outcome for arbitrary input, so the run
        // ends without a failure.
        if (!pattern) return 0;
        config.exclude_patterns.push_back(std::move(*pattern));
    }
    for (const auto& [glob, selectors] : config.per_file_ignores) {
        auto pattern = compile_path_pattern(glob, "/w/project");
        if (!pattern) return 0;
        config.per_file_ignore_patterns.push_back(PerFileIgnore{std::move(*pattern), selectors});
    }
    CliOverrides overrides;
    overrides.extend_select = {"KELT"};
    overrides.ignore = {"KELD0"};
    overrides.exclude = {"build/**"};
    fuzz::require(config.apply_cli_overrides(overrides, "/w", kDefaults).has_value(), "the overrides apply");
    fuzz::require(config.select.has_value(), "extending the selection sets it");
    for (const std::string_view code : kCodes) {
        // Two paths lie under the base directory of the patterns and one outside it.
        for (const char* path : {"/w/project/tests/test_a.py", "/w/project/a.py", "/elsewhere/x.py"}) {
            (void)config.is_code_enabled_for_path(code, path, kDefaults);
        }
        for (const PathPattern& pattern : config.exclude_patterns) (void)pattern.matches("/w/project/sub/a.py");
    }
    return 0;
}
