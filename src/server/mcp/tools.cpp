/*
 * Carries out the `lint`, `fix` and `docs` tools: checks the JSON arguments, finds the sources
 * they mean, runs the linter or fixer on each, and returns text alongside structured data. `lint`
 * and `fix` share the way in: `read_request` validates, `request_targets` turns paths or a snippet
 * into targets, and `Configs` loads one configuration per root touched. Malformed arguments are
 * thrown as `ArgumentError` and turned into an error result in `Tools::call`. Trouble with a
 * single file is collected as a line in `problems`, so that the other files still get their
 * results. One `LintContext` serves call after call and is replaced when memory runs out.
 */
#include "server/mcp/tools.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/cli.h"
#include "core/config.h"
#include "core/discovery.h"
#include "core/file_io.h"
#include "core/glob.h"
#include "core/output/json.h"
#include "core/output/output.h"
#include "core/docs.h"
#include "core/report.h"
#include "core/text.h"
#include "core/unified_diff.h"

namespace kel::mcp {

namespace {

// Arguments of the wrong shape: the message says what was expected.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A list of codes given as an array of strings or as one string, each
// split at commas and trimmed as the command line's options are, so that
// neither "KELF01,KELN03" nor an empty piece (which would match every
// code) means what it does not say.
std::vector<std::string> code_list(const Json& arguments, const char* key) {
    // Missing and null both give an empty list, which means that the request sets nothing for this
    // key.
    std::vector<std::string> codes;
    if (!arguments.contains(key) || arguments[key].is_null()) return codes;
    const Json& value = arguments[key];
    // The string "KELF01, KELN03" and the array [\"KELF01\", \"KELN03\"] come out as the same two
    // codes.
    if (value.is_string()) return split_occurrences({value.get<std::string>()});
    if (!value.is_array()) throw ArgumentError(fmt::format("`{}` must be an array of rule codes or a string", key));
    for (const Json& code : value) {
        if (!code.is_string()) throw ArgumentError(fmt::format("`{}` must hold strings only", key));
        codes.push_back(code.get<std::string>());
    }
    return split_occurrences(codes);
}

// Null counts as absent, so a client may send each key it knows; a value of another type is an
// error and is not converted.
std::optional<std::string> optional_string(const Json& arguments, const char* key) {
    if (!arguments.contains(key) || arguments[key].is_null()) return std::nullopt;
    if (!arguments[key].is_string()) throw ArgumentError(fmt::format("`{}` must be a string", key));
    return arguments[key].get<std::string>();
}

bool optional_bool(const Json& arguments, const char* key) {
    if (!arguments.contains(key) || arguments[key].is_null()) return false;
    if (!arguments[key].is_boolean()) throw ArgumentError(fmt::format("`{}` must be true or false", key));
    return arguments[key].get<bool>();
}

// What `lint` and `fix` were asked to look at.
struct Request {
    std::vector<std::string> paths;
    std::optional<std::string> source;
    std::string filename;
    CliOverrides overrides;
    // Set only for `lint`; `write` below is set only for `fix`.
    bool findings_output = false;
    bool write = false;
};

// Reads the arguments of both `lint` (`takes_write` false) and `fix` (`takes_write` true) and
// throws `ArgumentError` at the first thing wrong. On return exactly one of `paths` and `source`
// is given, `filename` is non-empty with a `source`, and `write` is never combined with a
// `source`.
Request read_request(const Json& arguments, bool takes_write) {
    if (!arguments.is_object()) throw ArgumentError("the arguments must be an object");
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        static constexpr std::string_view known[] = {"paths", "source", "filename", "select", "ignore", "output", "write"};
        // Each tool refuses the key that belongs to the other: `write` is unknown to `lint`, and
        // `output` to `fix`. A new argument must be added both here and to the input schemas in
        // `Tools::list`.
        const bool is_known = std::find(std::begin(known), std::end(known), it.key()) != std::end(known) &&
                              (takes_write || it.key() != "write") && (!takes_write || it.key() != "output");
        if (!is_known) throw ArgumentError(fmt::format("unknown argument `{}`", it.key()));
    }
    Request request;
    if (arguments.contains("paths") && !arguments["paths"].is_null()) {
        const Json& paths = arguments["paths"];
        if (!paths.is_array()) throw ArgumentError("`paths` must be an array of file or directory paths");
        for (const Json& path : paths) {
            if (!path.is_string()) throw ArgumentError("`paths` must hold strings only");
            request.paths.push_back(path.get<std::string>());
        }
    }
    request.source = optional_string(arguments, "source");
    // An empty `paths` array counts as not given, so it may stand beside a `source` but is not
    // enough alone. An empty `source` string does count as given: it is a file without text.
    if (request.source && !request.paths.empty()) throw ArgumentError("give either `paths` or `source`, not both");
    if (!request.source && request.paths.empty()) {
        throw ArgumentError("give `paths` (files or directories) or `source` with a `filename`");
    }
    if (request.source) {
        // The name is needed even though nothing is read from disk: it picks the root, and with it
        // the configuration and the excludes that apply.
        std::optional<std::string> filename = optional_string(arguments, "filename");
        if (!filename || filename->empty()) throw ArgumentError("`source` needs a `filename` that names it, like `pkg/mod.py`");
        request.filename = std::move(*filename);
    }
    request.overrides.select = code_list(arguments, "select");
    request.overrides.ignore = code_list(arguments, "ignore");
    if (!takes_write) {
        const std::optional<std::string> output = optional_string(arguments, "output");
        if (output && *output != "report" && *output != "findings") {
            throw ArgumentError(fmt::format("`output` must be \"report\" or \"findings\", not \"{}\"", *output));
        }
        request.findings_output = output && *output == "findings";
    } else {
        request.write = optional_bool(arguments, "write");
        // Refused here, so that the write step in `Tools::fix` only meets targets that came from
        // `paths` and have a file behind them.
        if (request.write && request.source) {
            throw ArgumentError("`write` needs `paths`: a `source` has no file to write; leave `write` out to get the diff");
        }
    }
    return request;
}

// Leaves `structured` unset, so the server sends such an answer without structured content. The
// text ends in one newline, whether or not the message brought its own.
ToolResult error_result(std::string message) {
    ToolResult result;
    result.text = std::move(message);
    if (!result.text.ends_with('\n')) result.text += '\n';
    result.is_error = true;
    return result;
}

// One source the request covers.
struct Target {
    std::string shown;    // how results name it
    std::string path;     // where it is read and written: canonical
    std::string absolute; // what globs and per-file ignores are matched against
    // Index into the request's `Configs`. It stays valid because configurations are only appended.
    std::size_t config = 0;
};

// The configurations of a request, one per root it touches: each as the
// command line finds it when run from that root, with the request's
// selection laid over it.
class Configs {
public:
    Configs(const Language& language, const CliOverrides& overrides) : language_(language), overrides_(overrides) {}

    // Gives an index and not a reference, since loading another root's configuration may move the
    // stored ones. A root seen before is answered from the list, so its file is not read again and
    // its warnings are not repeated.
    Expected<std::size_t> for_root(const std::filesystem::path& root) {
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            if (roots_[i] == root) return i;
        }
        auto config = Config::discover(root);
        if (!config) return std::move(config).error();
        std::vector<std::string_view> codes;
        for (const RuleInfo& rule : language_.rules) codes.push_back(rule.code);
        // The warnings then speak of the tool's arguments, the names that the client used.
        const OverrideNames names{.select = "the `select` argument", .ignore = "the `ignore` argument"};
        for (std::string& line : unmatched_selector_warnings(*config, overrides_, codes, names)) {
            while (!line.empty() && line.back() == '\n') line.pop_back();
            warnings_.push_back(std::move(line));
        }
        // Applied before anything is stored: a configuration whose overrides fail is not kept, and
        // the error ends the request.
        if (auto applied = config->apply_cli_overrides(overrides_, root, language_.default_codes); !applied) {
            return std::move(applied).error();
        }
        // The two lists are parallel, and the index found in one is used in the other, so they
        // must grow together.
        roots_.push_back(root);
        configs_.push_back(std::move(*config));
        return configs_.size() - 1;
    }

    const Config& at(std::size_t index) const { return configs_[index]; }
    const Language& language() const { return language_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    const Language& language_;
    // A reference to the request's own overrides, so the `Request` has to outlive this object;
    // `lint` and `fix` declare it first.
    const CliOverrides& overrides_;
    std::vector<std::filesystem::path> roots_;
    std::vector<Config> configs_;
    std::vector<std::string> warnings_;
};

bool is_excluded_directory(const Config& config, const std::string& path) {
    std::string_view name = path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // Patterns get both the whole path and its last component: "/r/pkg/build/" is passed on with
    // the name "build".
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return std::any_of(config.exclude_patterns.begin(), config.exclude_patterns.end(),
                       [&](const PathPattern& pattern) { return pattern.covers_directory(path, name); });
}

bool is_excluded_file(const Config& config, const std::string& absolute) {
    return std::any_of(config.exclude_patterns.begin(), config.exclude_patterns.end(),
                       [&](const PathPattern& pattern) { return pattern.matches(absolute); });
}

// Whether a source named by `absolute` (below `root`) is left out: an
// exclude pattern matches it or covers a directory on its way from the root.
bool is_excluded_source(const Config& config, const std::string& absolute, const std::filesystem::path& root) {
    // A source need not exist on disk, so its written path is tested, together with the
    // directories above it, where a walk would have met the excludes on its way down.
    const SkipDirectory skip = [&](const std::string& directory) { return is_excluded_directory(config, directory); };
    return is_excluded_file(config, absolute) || skips_a_written_parent(absolute, skip, root.string());
}

// The files that `paths` name, each inside the roots; what cannot be
// reached is told in `problems`, one line each.
Expected<std::vector<Target>> collect_targets(const Language& language, const std::vector<std::string>& paths,
                                              const Roots& roots, Configs& configs, std::vector<std::string>& problems) {
    std::vector<Target> targets;
    for (const std::string& given : paths) {
        // A path that the client named itself and that cannot be resolved fails the whole request.
        // What is merely found below a named directory is skipped with a line in `problems`.
        auto rooted = roots.resolve(given);
        if (!rooted) return std::move(rooted).error();
        auto config_index = configs.for_root(rooted->root);
        if (!config_index) return std::move(config_index).error();
        // Good for this pass of the loop only, because `for_root` in the next pass may move the
        // configurations.
        const Config& config = configs.at(*config_index);
        const std::string resolved = rooted->resolved.string();
        // The walk stays inside the roots and out of excluded directories.
        // (The directories on the way to the named path are asked too.)
        const SkipDirectory skip = [&](const std::string& directory) {
            // With `resolved` "/r/src", the directory "/r/src/a" is checked, while "/r/srcs" is
            // not, as the byte after the prefix is no slash. "/r/src" itself has already passed
            // `resolve`.
            if (directory.size() > resolved.size() && directory.starts_with(resolved) && directory[resolved.size()] == '/') {
                std::error_code error;
                const std::filesystem::path canonical = std::filesystem::canonical(directory, error);
                // A directory that cannot be made canonical is skipped too, since nothing shows
                // that it lies inside.
                if (error || !roots.contains(canonical)) {
                    std::string shown = rooted->shown + directory.substr(resolved.size());
                    problems.push_back(fmt::format("skipped {}: it leads outside the roots", lossy_utf8(shown)));
                    return true;
                }
            }
            return is_excluded_directory(config, directory);
        };
        // The walk starts from the canonical path, so the results begin with `resolved`, on which
        // the cutting of names below relies.
        auto files = collect_source_files(std::vector<std::string>{resolved}, language.extensions, skip, rooted->root.string());
        if (!files) return std::move(files).error();
        for (std::string& file : *files) {
            std::string shown = rooted->shown;
            // Swaps the canonical start for the name the client used: with "src" for "/r/src", the
            // file "/r/src/a.py" is shown as "src/a.py". A path that named a file directly has
            // nothing to add.
            if (file.size() > resolved.size()) shown += file.substr(resolved.size());
            std::error_code error;
            const std::filesystem::path canonical = std::filesystem::canonical(file, error);
            // A file may itself be a link out of the roots, which the check on directories does
            // not see.
            if (!error && !roots.contains(canonical)) {
                problems.push_back(fmt::format("skipped {}: it leads outside the roots", lossy_utf8(shown)));
                continue;
            }
            if (is_excluded_file(config, file)) continue;
            // If the file could not be made canonical it is kept under its walked path, so that a
            // failing read is reported with its reason. Excludes and per-file ignores use the
            // walked path, not the one a link leads to.
            targets.push_back(Target{std::move(shown), error ? file : canonical.string(), file, *config_index});
        }
    }
    return targets;
}

// A text cut at a line end before `limit` bytes, with a note that says how
// to ask for less.
// `total` is the length of the whole text, of which `text` may hold only
// the start (at least `limit` + 1 bytes of it when it is longer).
void cut_text(std::string& text, std::size_t limit, std::string_view what, std::optional<std::size_t> whole = {}) {
    const std::size_t total = whole.value_or(text.size());
    if (total <= limit) return;
    // With a limit of 10, the 13 bytes \"abcd\\nefghijkl\" have their newline at index 4, so 5
    // bytes stay and the note says 5 of 13. Without a newline in reach the cut falls at the limit
    // itself.
    std::size_t end = text.rfind('\n', limit);
    end = end == std::string::npos ? limit : end + 1;
    // Never inside a UTF-8 sequence.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // The note is added after the cut, so the result is longer than what was kept by the length of
    // the note.
    text.resize(end);
    text += fmt::format("[kel: the {} was cut at {} of its {} bytes; narrow the request: fewer `paths`, fewer rules in "
                        "`select`, or more in `ignore`]\n",
                        what, end, total);
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// Paths and messages may hold bytes that are not UTF-8, on which dumping the JSON would throw, so
// each line is converted first.
Json lines_json(const std::vector<std::string>& lines) {
    Json out = Json::array();
    for (const std::string& line : lines) out.push_back(lossy_utf8(line));
    return out;
}

// Input schemas share the description of what to look at.
Json target_properties() {
    // `lint` adds `output` to these and `fix` adds `write`. The names must agree with the list in
    // `read_request`, which refuses any other key.
    return Json{
        {"paths",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description", "Files or directories to check, inside the client's roots; relative paths are taken from "
                          "the first root. Give either paths or source."}}},
        {"source", {{"type", "string"}, {"description", "Python source text to check instead of files on disk."}}},
        {"filename",
         {{"type", "string"},
          {"description", "The path that names `source`: it decides per-file ignores and whether it is a test "
                          "module. Required with source."}}},
        {"select",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description", "Rule codes or prefixes to check, replacing the configured selection (e.g. [\"ALL\"], "
                          "[\"KELF\", \"KELN03\"])."}}},
        {"ignore",
         {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description", "Rule codes or prefixes to leave out, added to the configured ignore list."}}},
    };
}

// Describes one entry of the `findings` array, which `Tools::lint` fills through
// `output::finding_json`, so the two have to change together. `detail`, `fix_hint`, `fix` and
// `docs` are not required.
Json finding_schema() {
    const Json position = {{"type", "integer"}, {"minimum", 1}};
    return Json{
        {"type", "object"},
        {"properties",
         {{"code", {{"type", "string"}}},
          {"message", {{"type", "string"}}},
          {"detail", {{"type", {"string", "null"}}}},
          {"path", {{"type", "string"}}},
          {"line", position},
          {"column", position},
          {"end_line", position},
          {"end_column", position},
          {"fix_hint", {{"type", {"string", "null"}}}},
          {"fix", {{"type", {"array", "null"}}, {"items", {{"type", "object"}}}}},
          {"docs", {{"type", "string"}}}}},
        {"required", {"code", "message", "path", "line", "column", "end_line", "end_column"}},
    };
}

Json problems_schema() {
    return Json{{"type", "array"},
                {"items", {{"type", "string"}}},
                {"description", "Files that could not be read, parsed or reached, one line each."}};
}

// The targets of a request: a `source` under its `filename` (none when
// excludes leave it out, as they leave out a file of that name), or the
// files its `paths` name.
Expected<std::vector<Target>> request_targets(const Request& request, const Roots& roots, Configs& configs,
                                              std::vector<std::string>& problems) {
    if (!request.source) return collect_targets(configs.language(), request.paths, roots, configs, problems);
    // Resolving "." yields the first root, the base for a relative `filename`, and fails with a
    // message when there are no roots.
    auto rooted = roots.resolve(".");
    if (!rooted) return std::move(rooted).error();
    std::filesystem::path absolute = std::filesystem::path(request.filename).is_absolute()
                                         ? std::filesystem::path(request.filename)
                                         : rooted->resolved / request.filename;
    // Only the text of the path is normalized, as the file need not exist. Below the root "/r",
    // the name "../x.py" turns into "/x.py" and is then refused as outside.
    absolute = absolute.lexically_normal();
    const std::optional<std::filesystem::path> root = roots.root_of(absolute);
    if (!root) return Error(fmt::format("`{}` is outside the roots ({})", lossy_utf8(request.filename), roots.describe()));
    auto config = configs.for_root(*root);
    if (!config) return std::move(config).error();
    std::vector<Target> targets;
    if (!is_excluded_source(configs.at(*config), absolute.string(), *root)) {
        // The path to read stays empty: `target_text` returns the request's text before it would
        // look at it, and `write` is refused for a source.
        targets.push_back(Target{request.filename, {}, absolute.string(), *config});
    }
    return targets;
}

// A target's text: the request's `source`, or the file read into `buffer`
// (nothing, with the reason in `problems`, when it cannot be read).
std::optional<std::string_view> target_text(const Request& request, const Target& target, std::string& buffer,
                                            std::vector<std::string>& problems) {
    // The view leads into the request, or further down into `buffer`, whose content is overwritten
    // by the next file; it must not be kept beyond the current target.
    if (request.source) return std::string_view(*request.source);
    auto read = read_text_file_into(target.path, buffer);
    if (!read) {
        problems.push_back(fmt::format("failed to read {}: {}", lossy_utf8(target.shown), read.error().message()));
        return std::nullopt;
    }
    return *read;
}

} // namespace

// The context is held by pointer so that `call` can throw it away and build a new one.
Tools::Tools(const Language& language) : language_(language), context_(std::make_unique<LintContext>(language)) {}

// Builds the descriptions that the client sees. The schemas are not used to check anything here:
// `read_request` and `docs` do that by hand, so a change in one place needs the same change in the
// other.
Json Tools::list() const {
    Json lint_input{{"type", "object"}, {"properties", target_properties()}, {"additionalProperties", false}};
    lint_input["properties"]["output"] = {
        {"type", "string"},
        {"enum", {"report", "findings"}},
        {"description", "\"report\" (default): the text report, grouped by rule with a fix hint per group; "
                        "\"findings\": the findings as JSON text."}};
    Json fix_input{{"type", "object"}, {"properties", target_properties()}, {"additionalProperties", false}};
    fix_input["properties"]["write"] = {
        {"type", "boolean"},
        {"description", "Write the fixed files (default false: only return the diff). Needs paths."}};
    Json docs_input{{"type", "object"},
                    {"properties",
                     {{"codes",
                       {{"type", "array"},
                        {"items", {{"type", "string"}}},
                        {"description", "Rule codes whose full pages to return; leave out for the list of rules."}}}}},
                    {"additionalProperties", false}};

    // The keys must match what `Tools::lint` puts into `structured`; each of them is required, as
    // it fills them all even when there are no findings.
    Json lint_output{{"type", "object"},
                     {"properties",
                      {{"findings", {{"type", "array"}, {"items", finding_schema()}}},
                       {"count", {{"type", "integer"}, {"description", "Findings in all, also when the list was cut."}}},
                       {"files", {{"type", "integer"}, {"description", "Files checked."}}},
                       {"truncated", {{"type", "boolean"}}},
                       {"problems", problems_schema()},
                       {"warnings", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
                     {"required", {"findings", "count", "files", "truncated", "problems", "warnings"}}};
    // `fixed_source` is not among the required keys: it is null for a request with `paths`.
    Json fix_output{{"type", "object"},
                    {"properties",
                     {{"diff", {{"type", "string"}, {"description", "Unified diff of every change the fix makes."}}},
                      {"changed_files", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                      {"fixed", {{"type", "integer"}, {"description", "Findings of fixable rules in the changed files."}}},
                      {"written", {{"type", "boolean"}}},
                      {"summary", {{"type", "string"}}},
                      {"fixed_source", {{"type", {"string", "null"}}, {"description", "The fixed text of a source."}}},
                      {"problems", problems_schema()},
                      {"warnings", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
                    {"required", {"diff", "changed_files", "fixed", "written", "summary", "problems", "warnings"}}};
    Json docs_output{{"type", "object"},
                     {"properties", {{"text", {{"type", "string"}}}, {"codes", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
                     {"required", {"text", "codes"}}};

    return Json::array({
        Json{{"name", "lint"},
             {"title", "Lint Python code"},
             {"description",
              "Check Python files, directories or a source snippet with kel's rules, as `kel` run from the root "
              "would. Returns the report (one group per rule with a fix hint and the source line under each "
              "finding) and the findings as structured data."},
             {"inputSchema", lint_input},
             {"outputSchema", lint_output},
             {"annotations", {{"readOnlyHint", true}, {"openWorldHint", false}}}},
        Json{{"name", "fix"},
             {"title", "Fix Python code"},
             {"description",
              "Preview what `kel --fix` would change as a unified diff; with write: true, also write the fixed "
              "files and return the summary. Only blank-line and comment-alignment rules have automatic fixes."},
             {"inputSchema", fix_input},
             {"outputSchema", fix_output},
             {"annotations", {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true},
                              {"openWorldHint", false}}}},
        Json{{"name", "docs"},
             {"title", "Rule documentation"},
             {"description", "The list of kel's rules with their reasons, or the full pages of the given codes: "
                             "what each flags, why, examples and how to fix it."},
             {"inputSchema", docs_input},
             {"outputSchema", docs_output},
             {"annotations", {{"readOnlyHint", true}, {"openWorldHint", false}}}},
    });
}

// These names must match the dispatch in `call`, which treats whatever is neither `lint` nor `fix`
// as `docs`. The server asks here first.
bool Tools::has(std::string_view name) const { return name == "lint" || name == "fix" || name == "docs"; }

ToolResult Tools::call(std::string_view name, const Json& arguments, const Roots& roots, const StillWanted& wanted) {
    // Each call reads its configuration anew, maybe into the very storage
    // of the last call's.
    context_->forget_configuration();
    try {
        // Exceptions from the tools end here: wrong arguments become an error result that the
        // client's model can read and correct, not a protocol error.
        if (name == "lint") return lint(arguments, roots, wanted);
        if (name == "fix") return fix(arguments, roots, wanted);
        return docs(arguments);
    } catch (const ArgumentError& error) {
        return error_result(fmt::format("invalid arguments for `{}`: {}", name, error.what()));
    } catch (const std::bad_alloc&) {
        // The buffers of a text that did not fit are let go with the context.
        context_ = std::make_unique<LintContext>(language_);
        // If building the new context also runs out of memory, this line is not reached, and the
        // handler in `Server::run_tool` gives the answer.
        return error_result("out of memory: narrow the request");
    }
}

// Lints the targets one by one and feeds each result to two places: the report builder for the
// text, and `files` for the structured findings. Only failing to work out the targets or being
// cancelled ends the call early; a file that cannot be read or parsed is noted and passed over.
ToolResult Tools::lint(const Json& arguments, const Roots& roots, const StillWanted& wanted) {
    const Request request = read_request(arguments, false);
    Configs configs(language_, request.overrides);
    std::vector<std::string> problems;
    auto collected = request_targets(request, roots, configs, problems);
    if (!collected) return error_result(collected.error().message());
    const std::vector<Target> targets = std::move(*collected);

    std::vector<output::FileFindings> files;
    files.reserve(targets.size());
    ReportBuilder report;
    std::string buffer;
    std::size_t checked = 0;
    for (const Target& target : targets) {
        // Asked before each file, so a cancelled call stops at the next file and not in the middle
        // of one. `wanted` may be empty, which means that nobody can cancel.
        if (wanted && !wanted()) return error_result("cancelled");
        const std::optional<std::string_view> read = target_text(request, target, buffer, problems);
        if (!read) continue;
        const std::string_view text = *read;
        LintOutcome outcome =
            lint_text(language_, configs.at(target.config), target.shown, target.absolute, text, *context_);
        // A file with a syntax error is not counted as checked; its line in `problems` tells why.
        if (!outcome.ok()) {
            problems.push_back(fmt::format("skipping {}: {}", lossy_utf8(target.shown), outcome.syntax_error->text()));
            continue;
        }
        ++checked;
        // Must come before the next line, which moves the findings out of `outcome`.
        report.add_file(target.shown, text, outcome.findings);
        files.push_back(output::FileFindings{target.shown, std::move(outcome.findings), {}});
    }

    // The references lead into `files`, which must not change from here on.
    const std::vector<output::FindingRef> ordered = output::in_report_order(files);
    Json findings = Json::array();
    for (const output::FindingRef& ref : ordered) {
        // Only the list is cut: `count` still gives the number of all findings, and `truncated` is
        // true only when there are more than the limit, not when it is just met.
        if (findings.size() == kMaxFindings) break;
        const Violation& finding = ref.finding();
        findings.push_back(output::finding_json(finding, ref.file->path, output::find_rule_info(language_.rules, finding.code)));
    }
    ToolResult result;
    result.structured = Json{{"findings", std::move(findings)},
                             {"count", ordered.size()},
                             {"files", checked},
                             {"truncated", ordered.size() > kMaxFindings},
                             {"problems", lines_json(problems)},
                             {"warnings", lines_json(configs.warnings())}};
    if (request.findings_output) {
        result.text = output::dump_json(result.structured);
        // JSON cut in the middle could not be parsed, so an oversized dump is replaced by a
        // sentence that points to the structured content.
        if (result.text.size() > kMaxResultBytes) {
            result.text = fmt::format("{} findings; the JSON is in the structured content{}\n", ordered.size(),
                                      ordered.size() > kMaxFindings ? " (cut: narrow the request)" : "");
        }
    } else {
        // Warnings and problems come first, so a long report that gets cut does not take them with
        // it.
        result.text = joined_lines(configs.warnings()) + joined_lines(problems);
        if (report.empty()) {
            result.text += fmt::format("No violations found in {} checked {}.\n", checked, checked == 1 ? "file" : "files");
            cut_text(result.text, kMaxResultBytes, "report");
        } else {
            // Of a report longer than the answer may be, only what the
            // answer shows is kept, not the whole report.
            std::size_t total = result.text.size();
            // Each piece adds its full length to `total`, even when little or none of it is kept,
            // so that the note can name the real size.
            report.write(language_.rules, [&](std::string_view piece) {
                total += piece.size();
                // Room for one byte more than the limit, as `cut_text` needs to find the place of
                // the cut. With a limit of 10 and 8 bytes held, 11 - 8 = 3 more are taken. The
                // `min` keeps the subtraction from wrapping round when the warnings alone are
                // longer.
                const std::size_t room = kMaxResultBytes + 1 - std::min(result.text.size(), kMaxResultBytes + 1);
                result.text.append(piece.substr(0, room));
            });
            cut_text(result.text, kMaxResultBytes, "report", total);
        }
    }
    return result;
}

// Fixes each target in memory and adds the change to the diff; files are touched only with
// `write`. Unlike a file that does not parse, a refused fix or a failed write marks the whole
// result as an error, though the remaining files are still handled.
ToolResult Tools::fix(const Json& arguments, const Roots& roots, const StillWanted& wanted) {
    const Request request = read_request(arguments, true);
    Configs configs(language_, request.overrides);
    std::vector<std::string> problems;
    auto collected = request_targets(request, roots, configs, problems);
    if (!collected) return error_result(collected.error().message());
    const std::vector<Target> targets = std::move(*collected);

    std::string diff;
    Json changed = Json::array();
    std::size_t fixed_findings = 0;
    std::size_t fixed_files = 0;
    // An excluded source comes back as it came, as standard input does.
    std::optional<std::string> fixed_source;
    // There is no target to loop over in this case, so the loop below would leave the field null.
    if (request.source && targets.empty()) fixed_source = *request.source;
    bool failed = false;
    std::string buffer;
    for (const Target& target : targets) {
        // Files written before a cancellation stay written; there is no rollback.
        if (wanted && !wanted()) return error_result("cancelled");
        const std::optional<std::string_view> read = target_text(request, target, buffer, problems);
        if (!read) continue;
        const std::string_view text = *read;
        FixOutcome outcome =
            fix_text(language_, configs.at(target.config), target.shown, target.absolute, text, *context_);
        if (outcome.status == FixOutcome::Status::Unparsed) {
            problems.push_back(fmt::format("skipping {}: {}", lossy_utf8(target.shown), outcome.syntax_error->text()));
            continue;
        }
        // Starts out as the unchanged text, so that a refused fix or a source with nothing to fix
        // still returns the source. A real change replaces it further down.
        if (request.source) fixed_source = std::string(text);
        if (outcome.status == FixOutcome::Status::Refused) {
            problems.push_back(fmt::format("failed to fix {}: the fix would change the program", lossy_utf8(target.shown)));
            failed = true;
            continue;
        }
        const std::optional<std::string> fixed =
            outcome.status == FixOutcome::Status::Fixed ? std::optional(std::move(outcome.text)) : std::nullopt;
        if (!fixed) continue;
        // A fix that yields the same text is no change: it adds no diff, is not written and is not
        // counted.
        if (*fixed == text) continue;
        diff += unified_diff(target.shown, text, *fixed);
        if (request.source) fixed_source = *fixed;
        if (request.write) {
            // The target is looked at again just before it is replaced, so
            // that a link swapped in since the walk cannot lead the write
            // outside the roots.
            std::error_code error;
            const std::filesystem::path now = std::filesystem::canonical(target.path, error);
            // `target.path` was canonical when collected, so a different result now means that
            // some part of it has since become a link.
            if (error || now.string() != target.path || !roots.contains(now)) {
                problems.push_back(fmt::format("failed to write {}: it no longer lies inside the roots", lossy_utf8(target.shown)));
                failed = true;
                continue;
            }
            if (auto written = replace_file_content(target.path, *fixed); !written) {
                problems.push_back(fmt::format("failed to write {}: {}", lossy_utf8(target.shown), written.error().message()));
                failed = true;
                continue;
            }
        }
        // Reached only when the write succeeded or none was asked for, so the list and both
        // counters leave out files that could not be written.
        changed.push_back(lossy_utf8(target.shown));
        ++fixed_files;
        fixed_findings += outcome.fixable_count;
    }

    ToolResult result;
    // The same counts are worded as done or as planned, so that a preview is not mistaken for a
    // write.
    const std::string summary = request.write
                                    ? fmt::format("Fixed {} violations in {} files", fixed_findings, fixed_files)
                                    : fmt::format("Would fix {} violations in {} files", fixed_findings, fixed_files);
    result.structured = Json{{"diff", lossy_utf8(diff)},
                             {"changed_files", std::move(changed)},
                             {"fixed", fixed_findings},
                             {"written", request.write},
                             {"summary", summary},
                             {"fixed_source", fixed_source ? Json(lossy_utf8(*fixed_source)) : Json(nullptr)},
                             {"problems", lines_json(problems)},
                             {"warnings", lines_json(configs.warnings())}};
    result.text = joined_lines(configs.warnings()) + joined_lines(problems);
    if (request.write) {
        result.text += summary + "\n";
    } else if (diff.empty()) {
        result.text += "No changes: nothing the fix resolves was found.\n";
    } else {
        result.text += lossy_utf8(diff);
    }
    cut_text(result.text, kMaxResultBytes, "diff");
    // The structured diff is a second copy and needs its own cut. The size is read through a
    // reference first, so the string is copied only when it is too long.
    if (result.structured["diff"].get_ref<const std::string&>().size() > kMaxResultBytes) {
        std::string cut = result.structured["diff"].get<std::string>();
        cut_text(cut, kMaxResultBytes, "diff");
        result.structured["diff"] = cut;
    }
    // Files that could not be read or parsed appear in `problems` but do not make the result an
    // error.
    result.is_error = failed;
    return result;
}

// Needs neither roots nor a configuration, only the rule table. Null arguments are accepted like
// an empty object, since the one argument is optional.
ToolResult Tools::docs(const Json& arguments) {
    if (!arguments.is_null() && !arguments.is_object()) throw ArgumentError("the arguments must be an object");
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it) {
            if (it.key() != "codes") throw ArgumentError(fmt::format("unknown argument `{}`", it.key()));
        }
    }
    const std::vector<std::string> codes = arguments.is_object() ? code_list(arguments, "codes") : std::vector<std::string>{};
    std::optional<std::string> joined;
    // An unset `joined` asks for the list of rules, a set one for the pages of those codes.
    // `write_docs` takes them as one string, like "KELF01,KELN03".
    if (!codes.empty()) {
        joined.emplace();
        for (const std::string& code : codes) {
            if (!joined->empty()) *joined += ',';
            *joined += code;
        }
    }
    std::string out;
    std::string err;
    const int status = write_docs(joined, language_.rules, out, err);
    ToolResult result;
    // Output and error text are joined, so that a complaint about one code appears after whatever
    // was written for the others.
    result.text = out + err;
    Json listed = Json::array();
    for (const RuleInfo& rule : language_.rules) {
        // With no codes given, each rule is listed. Otherwise only exact matches are, in the order
        // of the rule table and not of the request, so an unknown code does not show up here.
        if (codes.empty() || std::find(codes.begin(), codes.end(), std::string(rule.code)) != codes.end()) {
            listed.push_back(std::string(rule.code));
        }
    }
    result.structured = Json{{"text", lossy_utf8(result.text)}, {"codes", std::move(listed)}};
    result.is_error = status != 0;
    return result;
}

} // namespace kel::mcp
