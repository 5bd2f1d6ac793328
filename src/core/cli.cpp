/*
 * Turns the argument vector into a CliOutcome: a filled Cli to run, or an exit status once help,
 * version text or a usage error has been printed. The CommandLine constructor declares the options
 * and binds them to its own members. Its parse() first rewrites and checks the raw words for cases
 * the CLI11 parser would read differently, then runs that parser, and last copies the bound
 * members into a Cli. The steps depend on that order, because the later conversions rely on checks
 * made earlier. The same constructor serves visit_cli_definition, so tools that describe the
 * command line see the definitions that are parsed.
 */
#include "core/cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iostream>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "core/output/output.h"
#include "core/text.h"

namespace kel {
namespace {

// Set by the build from the project version.
constexpr std::string_view kVersion = KEL_VERSION;

// The options that take a value.
constexpr std::string_view kValueOptions[] = {
    "--select",        "--extend-select", "--ignore",         "--exclude", "--module-line-limit",
    "--test-module-line-limit", "--output-format", "--output-file", "--stdin-filename", "--config", "--color",
};

// The reason `text` is not an unsigned 64-bit decimal (an optional leading
// "+" allowed), or empty when it is one.
std::string unsigned_problem(std::string_view text) {
    // Only `digits` loses the leading plus; the messages quote `text` as the user typed it. A lone
    // "+" leaves nothing and is refused, and so is "++5", whose second plus is not a digit.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return fmt::format("invalid value '{}': expected an unsigned integer", text);
    // Checking the characters first means that a failure of from_chars below can only be overflow.
    // 18446744073709551615 passes, and one more gets the "too large" message instead of the
    // "expected an unsigned integer" one.
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') return fmt::format("invalid value '{}': expected an unsigned integer", text);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return fmt::format("invalid value '{}': number too large to fit in an unsigned 64-bit integer", text);
    }
    return {};
}

// Converts text that unsigned_problem has already accepted. The result of from_chars is ignored,
// so unchecked text would come back as 0 or as its leading digits. The plus is removed here too
// because from_chars does not accept one.
std::uint64_t parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Compares against fixed characters instead of calling isspace, so the result does not depend on
// the locale and the bytes of a multi-byte UTF-8 character are never trimmed.
bool is_ascii_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// Holds the option definitions together with the variables they write to. The parser keeps
// references to those variables, so the object has to stay in place between construction and
// parse(). It is good for one parse: parse() moves the paths out and the other members keep their
// parsed values.
class CommandLine {
public:
    CommandLine() {
        app_.name("kel");
        app_.description("Opinionated, agent-first Python linter.");
        // The help and version flags end a parse by throwing, and parse() catches each kind to
        // print the matching text.
        app_.set_help_flag("-h,--help", "Print help");
        app_.set_version_flag("-V,--version", fmt::format("kel {}", kVersion), "Print version");
        app_.footer("");
        // One subcommand at most: below `docs` the words help and docs are
        // codes, not further subcommands.
        app_.require_subcommand(0, 1);

        app_.add_option("PATHS", paths_, "Files or directories to lint")->type_name("")->expected(0, -1);
        // Counted, never summed from values: `--fix=N` is refused and a huge N
        // must not reach a numeric conversion.
        fix_option_ = app_.add_flag("--fix")
                          ->description("Rewrite files in place to resolve fixable violations")
                          ->disable_flag_override();
        add_list_option("--select", select_, "CODES",
                        "Comma-separated rule codes to lint, replacing any configured `select` (prefixes like "
                        "`KEL` and `ALL` work). Repeatable");
        add_list_option("--extend-select", extend_select_, "CODES",
                        "Comma-separated rule codes to add on top of the active set (the configured `select`, "
                        "or the default-on set). Repeatable");
        add_list_option("--ignore", ignore_, "CODES",
                        "Comma-separated rule codes to remove from the active set, appended to any configured "
                        "`ignore`. Repeatable");
        add_list_option("--exclude", exclude_, "GLOB",
                        "Glob patterns to skip entirely, appended to any configured `exclude`. Repeatable");
        // Both limits are collected as text and checked while parsing. parse() turns them into
        // numbers afterwards.
        module_limit_ = add_limit_option("--module-line-limit", module_line_limit_,
                                         "Line limit KELS01 enforces on a non-test module, overriding any "
                                         "configured value. Defaults to 500 when unset");
        test_limit_ = add_limit_option("--test-module-line-limit", test_module_line_limit_,
                                       "Line limit KELS02 enforces on a test module, overriding any configured "
                                       "value. Defaults to 2000 when unset");

        // The accepted names come from the output module itself, so a format added there is
        // accepted here without a second list to maintain.
        std::vector<std::string> formats(output::format_names().begin(), output::format_names().end());
        // With TakeAll the parser lets a repeated option through, and parse() then refuses it by
        // its count with its own message. The other single-value options below work the same way.
        output_format_option_ = app_.add_option("--output-format", output_format_,
                        "How findings are written; full, the report, is the default")
            ->type_name("FORMAT")
            ->expected(1)
            ->allow_extra_args(false)
            ->check(CLI::IsMember(formats))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        output_file_option_ = app_.add_option("--output-file", output_file_,
                                              "Write the output to this file (replaced whole) instead of standard "
                                              "output")
                                  ->type_name("PATH")
                                  ->expected(1)
                                  ->allow_extra_args(false)
                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        stdin_filename_option_ =
            app_.add_option("--stdin-filename", stdin_filename_,
                            "The name of the source read from standard input (the path `-`), for the output, "
                            "excludes and per-file ignores")
                ->type_name("PATH")
                ->expected(1)
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // The dependence on --fix is not declared to the parser. combination_problem checks it
        // once everything has been read.
        diff_option_ = add_plain_flag("--diff", "With --fix: write nothing, print a unified diff of every change "
                                                "instead (status 1 when there is one)");
        statistics_option_ = add_plain_flag("--statistics", "Print only the count of findings per rule, the rules "
                                                            "that --fix fixes marked");
        quiet_option_ = add_plain_flag("-q,--quiet", "Print nothing on standard output; the exit status tells");
        exit_zero_option_ = add_plain_flag("--exit-zero", "Exit 0 even when there are findings (failures to read "
                                                          "or parse still exit 1)");
        show_files_option_ = add_plain_flag("--show-files", "List the files that would be linted, and lint nothing");
        show_settings_option_ = add_plain_flag("--show-settings", "Print the configuration file used and every "
                                                                  "resolved setting, and lint nothing");
        config_option_ = app_.add_option("--config", config_file_,
                                         "Use this configuration file instead of searching for one (its globs are "
                                         "anchored at its directory)")
                             ->type_name("PATH")
                             ->expected(1)
                             ->allow_extra_args(false)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        isolated_option_ = add_plain_flag("--isolated", "Use no configuration file at all");
        color_option_ = app_.add_option("--color", color_, "Colour the full and concise output; auto colours a terminal, "
                                           "honouring NO_COLOR and FORCE_COLOR")
            ->type_name("WHEN")
            ->expected(1)
            ->allow_extra_args(false)
            ->check(CLI::IsMember({"auto", "always", "never"}))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

        docs_ = app_.add_subcommand("docs", "Print the full documentation for one or more rule codes");
        docs_->set_help_flag("-h,--help", "Print help");
        // The codes arrive as one raw string, commas included, and are handed on unsplit in
        // Command::codes.
        docs_codes_ = docs_->add_option("CODES", codes_,
                                        "Comma-separated rule codes, e.g. `KELF01,KELN01`. Omit to list every "
                                        "documented code")
                          ->type_name("");

        mcp_ = app_.add_subcommand("mcp", "Serve kel's lint, fix and docs tools to coding agents over the Model "
                                          "Context Protocol on standard input and output");
        mcp_->set_help_flag("-h,--help", "Print help");

        server_ = app_.add_subcommand("server", "Serve kel's findings, fixes and rule pages to editors as a language "
                                                "server (LSP 3.17) on standard input and output");
        server_->set_help_flag("-h,--help", "Print help");

        help_ = app_.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
        help_->add_option("COMMAND", help_topics_, "Print help for the subcommand(s)")->type_name("");
    }

    const CLI::App& app() const { return app_; }

    // Runs the whole sequence: split empty assignments, check the raw words, shield later
    // subcommand names, parse, refuse repeats, fill the Cli, and check combinations. Call it once
    // per object. Each early return has already printed its text and carries no Cli.
    CliOutcome parse(int argc, const char* const* argv) {
        // Skips the program name. The min keeps the range valid when argc is 0, where argv + 1
        // would lie past argv + argc.
        std::vector<std::string> args = split_empty_assignments(argv + std::min(argc, 1), argv + argc);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "--") break;
            // The parser would read a value given to the flag as a count.
            if (arg.starts_with("--fix=")) {
                // 6 is the length of "--fix=", so "--fix=3" is reported with the value '3'.
                return usage_error(fmt::format("unexpected value '{}' for '--fix'", arg.substr(6)), "kel");
            }
            // The parser would take the next word as the value even when it
            // is an option ("--select --fix src" would not fix). A value
            // that starts with a dash can still be given as "--select=-x".
            if (const std::string_view value_name = list_option_value_name(arg); !value_name.empty()) {
                // A lone "-" has size 1 and passes as a value, as does the empty value that
                // split_empty_assignments inserts. "--select --" is refused here. When the option
                // is the last word there is nothing to look at, and the missing value is left for
                // the parser to report. The two line limit options are not covered, since
                // list_option_value_name returns empty for them.
                if (i + 1 < args.size() && args[i + 1].size() > 1 && args[i + 1].front() == '-') {
                    return usage_error(fmt::format("{}: 1 required {} missing", arg, value_name), "kel");
                }
                ++i;
            }
        }
        // Has to run before the reversal, because finding the first positional word needs the
        // order the user typed. The returned pairs are kept to restore the paths after the parse.
        const std::vector<std::pair<std::string, std::string>> shielded = shield_later_subcommand_names(args);
        // The parser takes its arguments in reverse order.
        std::reverse(args.begin(), args.end());
        // The help and version exceptions derive from CLI::ParseError, so their handlers must come
        // first. Placed after it, a request for help would be reported as a usage error with
        // status 2.
        try {
            app_.parse(args);
        } catch (const CLI::CallForHelp&) {
            return print_help(docs_->parsed() ? *docs_ : mcp_->parsed() ? *mcp_ : server_->parsed() ? *server_ : app_);
        } catch (const CLI::CallForAllHelp&) {
            return print_help(app_);
        } catch (const CLI::CallForVersion& version) {
            // Cleared so that printed() does not blame a failed write on an error left over from
            // earlier work.
            errno = 0;
            std::cout << version.what() << '\n' << std::flush;
            return printed();
        } catch (const CLI::ParseError& error) {
            // The hint names the subcommand that was being parsed, so the user is sent to "kel
            // docs --help" and not to the general help.
            return usage_error(error.what(), docs_->parsed()     ? "kel docs"
                                             : mcp_->parsed()    ? "kel mcp"
                                             : server_->parsed() ? "kel server"
                                                                 : "kel");
        } catch (const std::exception& error) {
            // A value the parser could not convert (an out-of-range flag
            // count, say) is the user's error, not a crash.
            return usage_error(fmt::format("invalid argument: {}", error.what()), docs_->parsed() ? "kel docs" : "kel");
        }
        // Help is answered before the repeat and combination checks, so neither can keep it from
        // being shown.
        if (help_->parsed()) return print_help_topics();
        // These may be given once: "--color auto --color never" counts 2 and is refused. The list
        // options are left out because their occurrences add up, and flags such as --quiet because
        // a repeat changes nothing. An option added with TakeAll that takes a single value belongs
        // in this list.
        for (const CLI::Option* option : {fix_option_, module_limit_, test_limit_, output_format_option_,
                                          output_file_option_, stdin_filename_option_, config_option_,
                                          color_option_}) {
            if (option->count() > 1) {
                return usage_error(
                    fmt::format("the argument '{}' cannot be used multiple times", option->get_name()), "kel");
            }
        }

        Cli cli;
        if (docs_->parsed()) {
            Command docs;
            // `codes` stays absent for a bare "kel docs", which asks for the list of documented
            // codes. The count decides this, since an empty string alone would not tell the two
            // cases apart.
            if (docs_codes_->count() > 0) docs.codes = codes_;
            cli.command = std::move(docs);
        }
        if (mcp_->parsed()) cli.command = Command{.codes = std::nullopt, .kind = Command::Kind::Mcp};
        if (server_->parsed()) cli.command = Command{.codes = std::nullopt, .kind = Command::Kind::Server};
        cli.paths = std::move(paths_);
        // Undoes shield_later_subcommand_names. Only the paths need searching, because the swapped
        // words are positionals that follow a first path. For "kel src docs" the second path
        // arrives as a placeholder and becomes "docs" again.
        for (std::string& path : cli.paths) {
            for (const auto& [placeholder, original] : shielded) {
                if (path == placeholder) path = original;
            }
        }
        cli.fix = fix_option_->count() > 0;
        // "--select A,B --select C" arrives as two occurrences and leaves as A, B, C.
        cli.select = split_occurrences(select_);
        cli.extend_select = split_occurrences(extend_select_);
        cli.ignore = split_occurrences(ignore_);
        cli.exclude = split_occurrences(exclude_);
        // front() is the only element, since repeats were refused above, and the option's check
        // has already accepted its text, as parse_unsigned requires. An absent option leaves the
        // limit unset, so a configured or default value can apply.
        if (!module_line_limit_.empty()) cli.module_line_limit = parse_unsigned(module_line_limit_.front());
        if (!test_module_line_limit_.empty()) {
            cli.test_module_line_limit = parse_unsigned(test_module_line_limit_.front());
        }
        cli.output_format = output_format_;
        // Presence is read from the count and not from the text, so an empty value still counts as
        // given.
        if (output_file_option_->count() > 0) cli.output_file = output_file_;
        if (stdin_filename_option_->count() > 0) cli.stdin_filename = stdin_filename_;
        cli.diff = diff_option_->count() > 0;
        cli.statistics = statistics_option_->count() > 0;
        cli.quiet = quiet_option_->count() > 0;
        cli.exit_zero = exit_zero_option_->count() > 0;
        cli.show_files = show_files_option_->count() > 0;
        cli.show_settings = show_settings_option_->count() > 0;
        if (config_option_->count() > 0) cli.config_file = config_file_;
        cli.isolated = isolated_option_->count() > 0;
        // The option's check admits only three words, so the last branch stands for "auto",
        // whether typed or left as the default.
        cli.color = color_ == "always" ? ColorChoice::Always : color_ == "never" ? ColorChoice::Never : ColorChoice::Auto;
        // The combination rules concern lint runs, so they are skipped when a subcommand was
        // given.
        if (!cli.command) {
            if (std::string problem = combination_problem(cli); !problem.empty()) return usage_error(problem, "kel");
        }
        return CliOutcome{std::move(cli), 0};
    }

private:
    // Why the options of a lint run do not go together, or empty.
    static std::string combination_problem(const Cli& cli) {
        // The rules are tried in order and the first one broken is reported. The standard input
        // path must stand alone: "- src" is refused, and so is "- -", because the count of paths
        // is what is tested.
        const bool reads_stdin = std::find(cli.paths.begin(), cli.paths.end(), "-") != cli.paths.end();
        if (cli.diff && !cli.fix) return "the argument '--diff' requires '--fix'";
        if (cli.stdin_filename && !reads_stdin) {
            return fmt::format("the argument '--stdin-filename {}' requires the path '-' (standard input)",
                               lossy_utf8(*cli.stdin_filename));
        }
        if (reads_stdin && cli.paths.size() > 1) {
            return "the path '-' (standard input) cannot be combined with other paths";
        }
        if (cli.isolated && cli.config_file) {
            return fmt::format("the argument '--isolated' cannot be used with '--config {}'",
                               lossy_utf8(*cli.config_file));
        }
        return {};
    }

    // Binds no variable: parse() asks only whether the count is above zero. Disabling the override
    // matters for that reason, as "--quiet=false" would otherwise count as an occurrence and
    // switch the flag on.
    CLI::Option* add_plain_flag(const std::string& name, const std::string& help) {
        return app_.add_flag(name)->description(help)->disable_flag_override();
    }

    // The arguments with each "--option=" that has nothing after the "="
    // split into the option and an empty value: the parser would otherwise
    // take the next word as the value.
    static std::vector<std::string> split_empty_assignments(const char* const* begin, const char* const* end) {
        std::vector<std::string> args;
        args.reserve(static_cast<std::size_t>(end - begin));
        for (const char* const* it = begin; it != end; ++it) {
            std::string arg = *it;
            // Words from "--" onward are operands, so they are copied untouched, the marker
            // included.
            if (arg == "--") {
                args.insert(args.end(), it, end);
                break;
            }
            // "--select= src" becomes "--select", "", "src", which keeps "src" a path. The name
            // must match an entry of kValueOptions exactly, so "--select=a=" is left whole. A new
            // option that takes a value has to be added to that table, which
            // shield_later_subcommand_names uses as well.
            if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=') {
                // `name` points into `arg`, so `arg` must not be moved from until the name has
                // been copied into the list.
                const std::string_view name = std::string_view(arg).substr(0, arg.size() - 1);
                if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions)) {
                    args.emplace_back(name);
                    args.emplace_back();
                    continue;
                }
            }
            args.push_back(std::move(arg));
        }
        return args;
    }

    // The value name of a list option named exactly `arg`, or empty.
    static std::string_view list_option_value_name(std::string_view arg) {
        // The names returned here appear in the "1 required CODES missing" message and repeat the
        // type names given in the constructor, so the two have to change together. "--select=x"
        // does not match, as its value is already attached.
        if (arg == "--select" || arg == "--extend-select" || arg == "--ignore") return "CODES";
        if (arg == "--exclude") return "GLOB";
        if (arg == "--output-format") return "FORMAT";
        if (arg == "--output-file" || arg == "--stdin-filename" || arg == "--config") return "PATH";
        if (arg == "--color") return "WHEN";
        return {};
    }

    // A subcommand name is a subcommand only as the first positional word;
    // after a path it is one more path ("kel src docs" lints two
    // directories). Such words are swapped for placeholders that the
    // parser cannot mistake for a subcommand; returns placeholder -> word.
    static std::vector<std::pair<std::string, std::string>> shield_later_subcommand_names(
        std::vector<std::string>& args) {
        // For "--ignore docs src docs" the first "docs" is skipped as a value, "src" becomes the
        // first positional, and only the last "docs" is swapped.
        std::vector<std::pair<std::string, std::string>> shielded;
        bool seen_positional = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "--") break;
            if (arg.starts_with("--")) {
                const bool takes_next = std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) !=
                                        std::end(kValueOptions);
                // Without this skip an option's value would pass for the first positional word.
                // "--select=x" does not equal a table entry and so skips nothing.
                if (takes_next) ++i;
                continue;
            }
            // Short flags take no value, so nothing after them is skipped. A lone "-" is the
            // standard input path and counts as a positional.
            if (arg.size() > 1 && arg.front() == '-') continue;
            const bool subcommand_name = arg == "docs" || arg == "help" || arg == "mcp" || arg == "server";
            if (!seen_positional) {
                // The first positional is a real subcommand, so the words after it are its own and
                // stay as they are.
                if (subcommand_name) break;
                seen_positional = true;
                continue;
            }
            if (subcommand_name) {
                // The running index makes each placeholder distinct, so every one maps back to its
                // own word.
                std::string placeholder = fmt::format("\x1f{}\x1f", shielded.size());
                // `arg` refers to args[i], so the word must be recorded before that element is
                // overwritten on the next line.
                shielded.emplace_back(placeholder, arg);
                args[i] = std::move(placeholder);
            }
        }
        return shielded;
    }

    // Each occurrence takes exactly one word. A vector option would otherwise go on taking words,
    // and "--select KELF01 src" would lose its path. The occurrences are stored unsplit, and
    // split_occurrences cuts them at the commas later.
    void add_list_option(const std::string& name, std::vector<std::string>& target, const std::string& value_name,
                         const std::string& help) {
        app_.add_option(name, target, help)
            ->type_name(value_name)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    CLI::Option* add_limit_option(const std::string& name, std::vector<std::string>& target,
                                  const std::string& help) {
        // A validator reports failure by returning a message and success by returning an empty
        // string, which is the form unsigned_problem already has.
        CLI::Validator is_unsigned([](std::string& value) { return unsigned_problem(value); }, "", "");
        return app_.add_option(name, target, help)
            ->type_name("LINES")
            ->expected(1)
            ->allow_extra_args(false)
            ->check(is_unsigned)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    // The help of `app` itself, not of a subcommand parsed below it.
    CliOutcome print_help(const CLI::App& app) const {
        // The top-level app is recognised by its address, and a subcommand gets the program name
        // in front, as in "kel docs".
        const std::string name = &app == &app_ ? "kel" : "kel " + app.get_name();
        errno = 0;
        // Goes through the formatter directly because App::help() would move on to a subcommand
        // that was parsed.
        std::cout << app.get_formatter()->make_help(&app, name, CLI::AppFormatMode::Normal)
                  << std::flush;
        return printed();
    }

    // Status 0 once the help or the version has reached standard output;
    // output that did not arrive (a full disk) fails as a run's does.
    static CliOutcome printed() {
        // Relies on the caller having cleared errno and flushed the stream, since the state tested
        // here shows only what has been written out by now.
        if (std::cout) return CliOutcome{std::nullopt, 0};
        // Read before anything else can change errno. EIO stands in when the stream failed without
        // setting it.
        const int error = errno != 0 ? errno : EIO;
        std::cout.clear();
        std::cerr << fmt::format("failed to write standard output: {}\n", os_error_text(error)) << std::flush;
        return CliOutcome{std::nullopt, 1};
    }

    CliOutcome print_help_topics() {
        // The parser also takes a subcommand name after `help` as that
        // subcommand itself.
        const CLI::App* topic = docs_->parsed() ? docs_ : mcp_->parsed() ? mcp_ : server_->parsed() ? server_ : &app_;
        // A name is accepted only while the topic is still the top level, so at most one can be
        // chosen. A second name is refused as unrecognized, even when it names a real subcommand.
        // With no names the starting topic is printed.
        for (const std::string& name : help_topics_) {
            if (name == "docs" && topic == &app_) {
                topic = docs_;
            } else if (name == "mcp" && topic == &app_) {
                topic = mcp_;
            } else if (name == "server" && topic == &app_) {
                topic = server_;
            } else if (name == "help" && topic == &app_) {
                topic = help_;
            } else {
                return usage_error(fmt::format("unrecognized subcommand '{}'", name), "kel");
            }
        }
        return print_help(*topic);
    }

    // Status 2 separates a wrong command line from the status 1 that printed() returns for a
    // failed write. The message goes to standard error, which keeps standard output free for
    // results.
    static CliOutcome usage_error(std::string_view message, std::string_view command) {
        std::cerr << "error: " << message << "\n\nRun '" << command << " --help' for more information.\n"
                  << std::flush;
        return CliOutcome{std::nullopt, 2};
    }

    // Owns the subcommands and options. The pointers below only refer into it, are set once in the
    // constructor, and must not be deleted.
    CLI::App app_;
    CLI::App* docs_ = nullptr;
    CLI::App* mcp_ = nullptr;
    CLI::App* server_ = nullptr;
    CLI::App* help_ = nullptr;
    CLI::Option* docs_codes_ = nullptr;
    CLI::Option* fix_option_ = nullptr;
    CLI::Option* output_format_option_ = nullptr;
    CLI::Option* output_file_option_ = nullptr;
    CLI::Option* color_option_ = nullptr;
    CLI::Option* stdin_filename_option_ = nullptr;
    CLI::Option* diff_option_ = nullptr;
    CLI::Option* statistics_option_ = nullptr;
    CLI::Option* quiet_option_ = nullptr;
    CLI::Option* exit_zero_option_ = nullptr;
    CLI::Option* show_files_option_ = nullptr;
    CLI::Option* show_settings_option_ = nullptr;
    CLI::Option* config_option_ = nullptr;
    CLI::Option* isolated_option_ = nullptr;
    CLI::Option* module_limit_ = nullptr;
    CLI::Option* test_limit_ = nullptr;

    // From here on are the variables the parser fills through references. parse() reads them only
    // after a parse that did not throw.
    std::vector<std::string> paths_;
    std::vector<std::string> select_;
    std::vector<std::string> extend_select_;
    std::vector<std::string> ignore_;
    std::vector<std::string> exclude_;
    // Kept as text so that the digits can be checked, and a bad value quoted as typed, before any
    // conversion.
    std::vector<std::string> module_line_limit_;
    std::vector<std::string> test_module_line_limit_;
    // This initial value stands when the option is absent, because parse() copies it without
    // looking at the count. The same goes for color_.
    std::string output_format_ = "full";
    std::string output_file_;
    std::string stdin_filename_;
    std::string config_file_;
    std::string color_ = "auto";
    std::string codes_;
    std::vector<std::string> help_topics_;
};

} // namespace

// Every comma-separated piece of every occurrence, in order, each with the
// white space around it trimmed. Empty pieces are dropped: an empty
// selector would match every code. An occurrence with nothing in it adds
// nothing, as if the option had not been given.
std::vector<std::string> split_occurrences(const std::vector<std::string>& occurrences) {
    // " KELF01 , ,KELN01" gives "KELF01" and "KELN01": the middle piece is only a space, so
    // trimming empties it and it is dropped.
    std::vector<std::string> pieces;
    for (const std::string& occurrence : occurrences) {
        std::string_view rest = occurrence;
        while (true) {
            const std::size_t comma = rest.find(',');
            // Without a comma the position is npos and substr takes all that is left, so the last
            // piece needs no separate case.
            std::string_view piece = rest.substr(0, comma);
            while (!piece.empty() && is_ascii_space(piece.front())) piece.remove_prefix(1);
            while (!piece.empty() && is_ascii_space(piece.back())) piece.remove_suffix(1);
            if (!piece.empty()) pieces.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            // After a trailing comma `rest` is empty. The loop runs once more, drops the empty
            // piece and stops.
            rest.remove_prefix(comma + 1);
        }
    }
    return pieces;
}

// Builds a new CommandLine for each call, so no values carry over from an earlier parse.
CliOutcome parse_cli(int argc, const char* const* argv) {
    CommandLine command_line;
    return command_line.parse(argc, argv);
}

// The definitions live only for the duration of the call, so `visit` must copy what it needs and
// keep no pointer or reference to the app or its options.
void visit_cli_definition(const std::function<void(const CLI::App&)>& visit) {
    const CommandLine command_line;
    visit(command_line.app());
}

} // namespace kel
