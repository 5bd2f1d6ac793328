#include "core/run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cerrno>
#include <climits>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config.h"
#include "core/discovery.h"
#include "core/file_io.h"
#include "core/glob.h"
#include "core/lint.h"
#include "core/output/output.h"
#include "core/docs.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/unified_diff.h"

namespace kel {
namespace {

// Writes all of `text`; the errno of a write that failed, or 0.
int write_fully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

Expected<std::string> current_directory() {
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return Error(os_error_text(errno)).context("reading the current working directory");
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

CliOverrides overrides_of(const Cli& cli) {
    return CliOverrides{cli.module_line_limit, cli.test_module_line_limit, cli.select,
                        cli.extend_select,     cli.ignore,                 cli.exclude};
}

// One source file of the run with the absolute form used for matching.
struct SourceFile {
    std::string path;
    std::string absolute;
    bool from_stdin = false; // the text is standard input; `path` only names it
};

// The path that reads standard input.
constexpr std::string_view kStdinPath = "-";

bool reads_stdin(const Cli& cli) { return cli.paths.size() == 1 && cli.paths.front() == kStdinPath; }

// Whether the human-readable formats are coloured: as asked, or else when
// standard output is a terminal, NO_COLOR turning it off and FORCE_COLOR on.
bool use_color(const Cli& cli) {
    switch (cli.color) {
    case ColorChoice::Always: return true;
    case ColorChoice::Never: return false;
    case ColorChoice::Auto: break;
    }
    if (cli.output_file) return false;
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && *no_color != '\0') return false;
    const char* force_color = std::getenv("FORCE_COLOR");
    if (force_color != nullptr && *force_color != '\0') return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

// Keeps standard output for the end of the run (`--output-file`), or drops
// it (`--quiet`); standard error goes through.
class HeldOutput final : public RunOutput {
public:
    HeldOutput(RunOutput& inner, bool drop) : inner_(inner), drop_(drop) {}
    void out(std::string_view text) override {
        if (!drop_) held_ += text;
    }
    void err(std::string_view text) override { inner_.err(text); }
    const std::string& held() const { return held_; }

private:
    RunOutput& inner_;
    bool drop_;
    std::string held_;
};

class Runner {
public:
    Runner(const Cli& cli, const Language& language, RunOutput& output)
        : cli_(cli), language_(language), output_(output) {
        context_.emplace(language);
    }

    int run() {
        if (cli_.command) return run_docs(*cli_.command);
        if (cli_.paths.empty()) {
            output_.err("error: provide a path to lint, or run `kel docs` to see the rules\n");
            return 1;
        }
        auto files = prepare();
        if (!files) {
            output_.err(files.error().message() + "\n");
            return 1;
        }
        if (cli_.show_files) return show_files(*files);
        if (cli_.show_settings) return show_settings();
        if (cli_.fix && reads_stdin(cli_)) return fix_stdin(*files);
        // An excluded name on standard input: the text is still read to its
        // end, so that the program writing it is not cut off.
        if (reads_stdin(cli_) && files->empty()) [[maybe_unused]] auto drained = read_standard_input();
        if (cli_.fix && cli_.diff) return diff_loop(*files);
        return cli_.fix ? fix_loop(*files) : lint_loop(*files);
    }

private:
    int run_docs(const Command& command) {
        const std::optional<std::string_view> codes =
            command.codes ? std::optional<std::string_view>(*command.codes) : std::nullopt;
        return write_docs(codes, language_.rules, [this](std::string_view text, bool is_error) {
            if (is_error) {
                output_.err(text);
            } else {
                output_.out(text);
            }
        });
    }

    // Reads the configuration, collects the files and drops excluded files.
    // Of several failures the first in this order is reported: the walk,
    // the working directory, the configuration file, the command line.
    Expected<std::vector<SourceFile>> prepare() {
        auto cwd = current_directory();
        std::optional<Error> config_error;
        if (cwd) {
            if (auto applied = read_configuration(*cwd); !applied) config_error = std::move(applied).error();
        }
        SkipDirectory skip;
        if (cwd && !config_.exclude_patterns.empty()) {
            skip = [this, &cwd](const std::string& path) { return is_excluded_directory(path, *cwd); };
        }
        const std::string base = cwd ? *cwd : std::string();
        auto paths = reads_stdin(cli_) ? Expected<std::vector<std::string>>(stdin_paths(skip, base))
                                       : collect_source_files(cli_.paths, language_.extensions, skip, base);
        if (!paths) return std::move(paths).error();
        if (!cwd) return std::move(cwd).error();
        if (config_error) return std::move(*config_error);
        cwd_ = *cwd;
        std::vector<SourceFile> files;
        files.reserve(paths->size());
        for (std::string& path : *paths) {
            std::string absolute = absolute_path_of(path, *cwd);
            const bool excluded = std::any_of(config_.exclude_patterns.begin(), config_.exclude_patterns.end(),
                                              [&](const PathPattern& pattern) { return pattern.matches(absolute); });
            if (excluded) continue;
            files.push_back(SourceFile{std::move(path), std::move(absolute), reads_stdin(cli_)});
        }
        return files;
    }

    // The name standard input goes by, or none when it lies in a directory
    // an exclude pattern covers, as a file named there would.
    std::vector<std::string> stdin_paths(const SkipDirectory& skip, const std::string& base) const {
        std::string name = cli_.stdin_filename.value_or(std::string(kStdinPath));
        if (skips_a_written_parent(name, skip, base)) return {};
        return {std::move(name)};
    }

    // Whether an exclude pattern covers the directory at `path` (as walked).
    bool is_excluded_directory(const std::string& path, const std::string& cwd) const {
        const std::string absolute = absolute_path_of(path, cwd);
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        return std::any_of(config_.exclude_patterns.begin(), config_.exclude_patterns.end(),
                           [&](const PathPattern& pattern) { return pattern.covers_directory(absolute, name); });
    }

    // Finds the configuration, warns of selectors that match no rule and
    // folds the command-line options in.
    Expected<void> read_configuration(const std::string& cwd) {
        auto config = cli_.isolated      ? Expected<Config>(Config())
                      : cli_.config_file ? Config::load(*cli_.config_file, cwd)
                                         : Config::discover(cwd);
        if (!config) return std::move(config).error();
        config_ = std::move(*config);
        const CliOverrides overrides = overrides_of(cli_);
        std::vector<std::string_view> codes;
        codes.reserve(language_.rules.size());
        for (const RuleInfo& rule : language_.rules) codes.push_back(rule.code);
        for (const std::string& line : unmatched_selector_warnings(config_, overrides, codes)) output_.err(line);
        return config_.apply_cli_overrides(overrides, cwd, language_.default_codes);
    }

    // Reads and checks one file; nullopt (after a warning) when it cannot be
    // read, parsed or checked. `text` receives the file's text when it was
    // read and checked: a view of the runner's read buffer, valid until the
    // next file is read.
    std::optional<CheckedFile> check(const SourceFile& file, std::optional<std::string_view>& text) {
        try {
            return read_and_check(file, text);
        } catch (const std::bad_alloc&) {
            out_of_memory(file);
            text.reset();
            return std::nullopt;
        }
    }

    // One file too big to check costs its own findings, not the run's: the
    // storage it grew is given back and the next file starts afresh.
    void out_of_memory(const SourceFile& file) {
        std::string().swap(read_buffer_);
        context_.reset();
        context_.emplace(language_);
        output_.err(fmt::format("failed to check {}: out of memory\n", lossy_utf8(file.path)));
        failed_ = true;
    }

    std::optional<CheckedFile> read_and_check(const SourceFile& file, std::optional<std::string_view>& text) {
        auto read = file.from_stdin ? read_stdin() : read_text_file_into(file.path, read_buffer_);
        if (!read) {
            output_.err(fmt::format("failed to read {}: {}\n", lossy_utf8(file.path), read.error().message()));
            failed_ = true;
            return std::nullopt;
        }
        text = *read;
        CheckResult result = check_text(language_, config_, file.path, file.absolute, *text, *context_);
        if (auto* error = std::get_if<SourceError>(&result)) {
            output_.err(fmt::format("skipping {}: {}\n", lossy_utf8(file.path), error->text()));
            failed_ = true;
            return std::nullopt;
        }
        return std::move(std::get<CheckedFile>(result));
    }

    int lint_loop(const std::vector<SourceFile>& files) {
        // Each file's findings, and of its text only the lines they show, are
        // kept as the files are checked; the report is written after the last.
        const std::optional<output::Format> format = output::parse_format(cli_.output_format);
        const std::unique_ptr<output::OutputCollector> collector =
            output::make_collector(format.value_or(output::Format::Full), cli_.statistics, output_context());
        for (const SourceFile& file : files) {
            std::optional<std::string_view> text;
            std::optional<CheckedFile> checked = check(file, text);
            if (!text) continue;
            if (checked) {
                collector->add_file(file.path, *text, checked->finding_lists, checked->line_starts);
            } else {
                collector->add_file(file.path, *text, {}, {});
            }
        }
        collector->write([this](std::string_view chunk) { output_.out(chunk); });
        // A file that could not be read or parsed was not linted: the run
        // does not pass, also when nothing was found in the others.
        if (failed_) return 1;
        return collector->count() != 0 && !cli_.exit_zero ? 1 : 0;
    }

    output::OutputContext output_context() {
        return output::OutputContext{language_.rules, KEL_VERSION, cwd_, use_color(cli_)};
    }

    Expected<std::string_view> read_stdin() {
        auto text = read_standard_input();
        if (!text) return std::move(text).error();
        stdin_text_ = std::move(*text);
        return std::string_view(stdin_text_);
    }

    int show_files(const std::vector<SourceFile>& files) {
        std::string out;
        for (const SourceFile& file : files) {
            out += lossy_utf8(file.path);
            out += '\n';
        }
        output_.out(out);
        return 0;
    }

    int show_settings() {
        std::vector<std::string_view> codes;
        for (const RuleInfo& rule : language_.rules) codes.push_back(rule.code);
        output_.out(describe_settings(config_, language_.default_codes, codes));
        return 0;
    }

    // `--fix` on standard input: the whole text, fixed or as it came, on
    // standard output and nothing else there; or with `--diff` the diff.
    int fix_stdin(const std::vector<SourceFile>& files) {
        auto read = read_standard_input();
        if (!read) {
            output_.err(fmt::format("failed to read {}: {}\n", lossy_utf8(shown_stdin_name()), read.error().message()));
            return 1;
        }
        const std::string& text = *read;
        // An excluded name: nothing to fix.
        if (files.empty()) {
            if (!cli_.diff) output_.out(text);
            return 0;
        }
        const SourceFile& file = files.front();
        try {
            FixOutcome fixed = fix_text(language_, config_, file.path, file.absolute, text, *context_);
            const int status = report_fix_failure(file, fixed);
            if (cli_.diff) {
                const std::string diff = unified_diff(file.path, text, fixed.text);
                output_.out(diff);
                return status != 0 || (!diff.empty() && !cli_.exit_zero) ? 1 : 0;
            }
            output_.out(fixed.text);
            return status;
        } catch (const std::bad_alloc&) {
            // As with a text that does not parse: it comes back as it came.
            out_of_memory(file);
            if (!cli_.diff) output_.out(text);
            return 1;
        }
    }

    // Says why a fix left the text as it was; 1 then, else 0.
    int report_fix_failure(const SourceFile& file, const FixOutcome& fixed) {
        if (fixed.status == FixOutcome::Status::Unparsed) {
            output_.err(fmt::format("skipping {}: {}\n", lossy_utf8(file.path), fixed.syntax_error->text()));
            return 1;
        }
        if (fixed.status == FixOutcome::Status::Refused) {
            output_.err(fmt::format("failed to fix {}: the fix would change the program\n", lossy_utf8(file.path)));
            return 1;
        }
        return 0;
    }

    // `--fix --diff`: every change the fix would write, as one unified diff;
    // nothing is written.
    int diff_loop(const std::vector<SourceFile>& files) {
        std::string diffs;
        bool failed = false;
        for (const SourceFile& file : files) {
            auto read = read_text_file_into(file.path, read_buffer_);
            if (!read) {
                output_.err(fmt::format("failed to read {}: {}\n", lossy_utf8(file.path), read.error().message()));
                failed = true;
                continue;
            }
            try {
                const FixOutcome fixed = fix_text(language_, config_, file.path, file.absolute, *read, *context_);
                if (report_fix_failure(file, fixed) != 0) {
                    failed = true;
                    continue;
                }
                diffs += unified_diff(file.path, *read, fixed.text);
            } catch (const std::bad_alloc&) {
                // The file's own diff is lost, not the run's.
                out_of_memory(file);
                failed = true;
            }
        }
        output_.out(diffs);
        if (failed) return 1;
        return !diffs.empty() && !cli_.exit_zero ? 1 : 0;
    }

    std::string shown_stdin_name() const { return cli_.stdin_filename.value_or(std::string(kStdinPath)); }

    int fix_loop(const std::vector<SourceFile>& files) {
        std::size_t fixed_files = 0;
        std::size_t fixed_findings = 0;
        bool refused = false;
        for (const SourceFile& file : files) {
            std::optional<std::string_view> text;
            std::optional<CheckedFile> checked = check(file, text);
            if (!checked) continue;
            const Violations findings = std::move(*checked).join();
            // A file with nothing the fixer resolves is left as it is.
            const std::size_t fixable = count_fixable(language_, findings);
            if (fixable == 0) continue;
            std::optional<std::string> fixed;
            try {
                fixed = language_.fix(*text, findings);
            } catch (const std::bad_alloc&) {
                out_of_memory(file);
                continue;
            }
            if (!fixed) {
                // The file keeps its text; the run goes on and ends with a failure status.
                output_.err(fmt::format("failed to fix {}: the fix would change the program\n", lossy_utf8(file.path)));
                refused = true;
                continue;
            }
            // Written only when its text changes: an unchanged file keeps
            // its modification time, and its findings were not fixed.
            if (*fixed == *text) continue;
            if (auto written = replace_file_content(file.path, *fixed); !written) {
                output_.err(fmt::format("failed to write {}: {}\n", lossy_utf8(file.path), written.error().message()));
                return 1;
            }
            ++fixed_files;
            fixed_findings += fixable;
        }
        output_.out(fmt::format("Fixed {} violations in {} files\n", fixed_findings, fixed_files));
        return refused || failed_ ? 1 : 0;
    }

    // The findings of rules with an automatic fix.
    const Cli& cli_;
    const Language& language_;
    RunOutput& output_;
    Config config_;
    // The front end's buffers and the selection's answers, for every file;
    // made anew after a file that ran out of memory.
    std::optional<LintContext> context_;
    // Set when a file could not be read or parsed.
    bool failed_ = false;
    // Holds the text of the file being checked; its storage serves every file.
    std::string read_buffer_;
    // The text read from standard input.
    std::string stdin_text_;
    std::string cwd_;
};

} // namespace

void StdRunOutput::out(std::string_view text) {
    if (out_error_ == 0) out_error_ = write_fully(STDOUT_FILENO, text);
}

void StdRunOutput::err(std::string_view text) { write_fully(STDERR_FILENO, text); }

int run(const Cli& cli, const Language& language, RunOutput& output) {
    try {
        if (!cli.command && cli.output_file) {
            // Refused before anything is linted, so that nothing is written.
            if (auto writable = check_writable_destination(*cli.output_file); !writable) {
                output.err(fmt::format("error: cannot write the output file {}: {}\n", lossy_utf8(*cli.output_file),
                                       writable.error().message()));
                return 1;
            }
        }
        if (cli.command || (!cli.output_file && !cli.quiet)) return Runner(cli, language, output).run();
        // `--quiet` keeps standard output empty; an output file is still written.
        HeldOutput held(output, cli.quiet && !cli.output_file);
        const int status = Runner(cli, language, held).run();
        if (cli.output_file) {
            if (auto written = write_file_content(*cli.output_file, held.held()); !written) {
                output.err(fmt::format("failed to write {}: {}\n", lossy_utf8(*cli.output_file),
                                       written.error().message()));
                return 1;
            }
        }
        return status;
    } catch (const std::exception& error) {
        output.err(fmt::format("error: {}\n", error.what()));
        return 1;
    }
}

int run(const Cli& cli, const Language& language) {
    StdRunOutput output;
    const int status = run(cli, language, output);
    // Output that did not arrive (the report, the docs, a fixed standard
    // input) is a failed run, whatever was found.
    if (output.out_error() != 0) {
        output.err(fmt::format("failed to write standard output: {}\n", os_error_text(output.out_error())));
        return 1;
    }
    return status;
}

} // namespace kel
