// Glob compilation and matching. The input is a glob, a base directory and
// a path, separated by NUL bytes. Besides surviving every glob: a glob
// that compiles answers for any path, and a file name escaped with
// escape_glob matches that very name in any directory.
#include <string>

#include "core/config.h"
#include "core/glob.h"
#include "core/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    std::string_view input = fuzz::as_text(data, size);
    const std::string_view glob = fuzz::take_field(input);
    const std::string_view base_field = fuzz::take_field(input);
    const std::string_view path = input;
    const std::string base = "/" + std::string(base_field);

    (void)glob_to_regex(glob);
    auto pattern = compile_path_pattern(glob, base);
    if (pattern) {
        (void)pattern->matches(absolute_path_of(path, base));
        (void)pattern->matches(std::string(path));
    } else {
        fuzz::require(pattern.error().message().starts_with("invalid glob pattern \""),
                      "a glob error names the glob");
    }

    // A plain file name, escaped, matches itself.
    const std::string_view name = glob;
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
        is_valid_utf8(name)) {
        auto literal = PathPattern::compile(escape_glob(name), base);
        fuzz::require(literal.has_value(), "an escaped name compiles");
        fuzz::require(literal->matches(base + "/" + std::string(name)), "an escaped name matches itself");
    }
    return 0;
}
