// The command-line surface of kel: the lint command and its subcommands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace kel {

// A subcommand: `docs` (with `codes`, the raw comma-separated text) or
// `mcp`, the tool server.
struct Command {
    enum class Kind { Docs, Mcp, Server };
    std::optional<std::string> codes;
    Kind kind = Kind::Docs;
};

// When the human-readable formats are coloured.
enum class ColorChoice { Auto, Always, Never };

struct Cli {
    std::optional<Command> command;  // absent: a lint (or fix) run over `paths`
    std::vector<std::string> paths;  // raw bytes, in the order given
    bool fix = false;
    std::vector<std::string> select;
    std::vector<std::string> extend_select;
    std::vector<std::string> ignore;
    std::vector<std::string> exclude;
    std::optional<std::uint64_t> module_line_limit;
    std::optional<std::uint64_t> test_module_line_limit;
    std::string output_format = "full";      // one of output::format_names()
    std::optional<std::string> output_file;  // written instead of standard output
    std::optional<std::string> stdin_filename; // the name of the text read for the path `-`
    bool diff = false;                       // with fix: print what would change, write nothing
    bool statistics = false;                 // only the summary table
    bool quiet = false;                      // nothing on standard output
    bool exit_zero = false;                  // findings alone do not fail the run
    bool show_files = false;                 // list the files that would be linted, lint nothing
    bool show_settings = false;              // print the resolved configuration, lint nothing
    std::optional<std::string> config_file;  // this configuration file instead of the search
    bool isolated = false;                   // no configuration file at all
    ColorChoice color = ColorChoice::Auto;
};

// `cli` is set when the process should go on to run it. Otherwise the
// parser has already printed help or version text (stdout, exit_code 0) or
// a usage error (stderr, exit_code 2), and the process exits with exit_code.
struct CliOutcome {
    std::optional<Cli> cli;
    int exit_code = 0;
};

CliOutcome parse_cli(int argc, const char* const* argv);

// The pieces of comma-separated values as the list options take them:
// every piece of every value in order, white space around each trimmed,
// empty pieces dropped (an empty selector would match every code).
std::vector<std::string> split_occurrences(const std::vector<std::string>& occurrences);

// Calls `visit` with the option and subcommand definitions that parse_cli
// parses with, before any parse, for tools that describe the command line
// (the man page and the shell completions).
void visit_cli_definition(const std::function<void(const CLI::App&)>& visit);

} // namespace kel
