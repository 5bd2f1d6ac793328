#include "core/run.h"

#include <unistd.h>

#include <algorithm>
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
#include "core/report.h"
#include "core/text.h"

namespace kel {
namespace {

void write_fully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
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
        auto paths = collect_source_files(cli_.paths, language_.extensions, skip);
        if (!paths) return std::move(paths).error();
        if (!cwd) return std::move(cwd).error();
        if (config_error) return std::move(*config_error);
        std::vector<SourceFile> files;
        files.reserve(paths->size());
        for (std::string& path : *paths) {
            std::string absolute = absolute_path_of(path, *cwd);
            const bool excluded = std::any_of(config_.exclude_patterns.begin(), config_.exclude_patterns.end(),
                                              [&](const PathPattern& pattern) { return pattern.matches(absolute); });
            if (excluded) continue;
            files.push_back(SourceFile{std::move(path), std::move(absolute)});
        }
        return files;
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
        auto config = Config::discover(cwd);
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
        auto read = read_text_file_into(file.path, read_buffer_);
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
        ReportBuilder report;
        for (const SourceFile& file : files) {
            std::optional<std::string_view> text;
            std::optional<CheckedFile> checked = check(file, text);
            if (!text) continue;
            if (checked) {
                report.add_file_lists(file.path, *text, checked->finding_lists, checked->line_starts);
            } else {
                report.add_file(file.path, *text, Violations{});
            }
        }
        // A file that could not be read or parsed was not linted: the run
        // does not pass, also when nothing was found in the others.
        if (report.empty()) return failed_ ? 1 : 0;
        report.write(language_.rules, [this](std::string_view chunk) { output_.out(chunk); });
        return 1;
    }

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
            const std::size_t fixable = count_fixable(findings);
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
    std::size_t count_fixable(const Violations& findings) const {
        std::size_t count = 0;
        for (const Violation& violation : findings) {
            const bool fixable = std::any_of(language_.rules.begin(), language_.rules.end(), [&](const RuleInfo& rule) {
                return rule.fixable && rule.code == violation.code;
            });
            if (fixable) ++count;
        }
        return count;
    }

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
};

} // namespace

void StdRunOutput::out(std::string_view text) { write_fully(STDOUT_FILENO, text); }
void StdRunOutput::err(std::string_view text) { write_fully(STDERR_FILENO, text); }

int run(const Cli& cli, const Language& language, RunOutput& output) {
    try {
        return Runner(cli, language, output).run();
    } catch (const std::exception& error) {
        output.err(fmt::format("error: {}\n", error.what()));
        return 1;
    }
}

int run(const Cli& cli, const Language& language) {
    StdRunOutput output;
    return run(cli, language, output);
}

} // namespace kel
