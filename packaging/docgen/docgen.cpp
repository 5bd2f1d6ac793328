// Writes the man page kel(1) and the bash, zsh and fish completions from
// the command-line definition that `kel --help` prints and from the rule
// catalogue, so that the three never disagree with the program.
//
// Usage: kel-docgen OUT_DIR kel.1.in kel.bash.in _kel.in kel.fish.in
//
// Each template gives the file of its name without ".in" in OUT_DIR. In the
// man page template the lines @SYNOPSIS@, @OPTIONS@, @COMMANDS@ and @RULES@
// are replaced by the generated sections and @VERSION@ by the version. In a
// completion template the line @DATA@ is replaced by the option table, one
// record a line, tab-separated (see write_completion_data); the templates
// read those lines as literal text (a here-document with a quoted delimiter
// in bash and zsh, comment lines in fish), so no text is ever quoted.
//
// How a value completes follows from how the option is declared: a value
// named CODES (or CODE) completes rule codes; PATH, FILE, DIR or GLOB
// complete file names; a validator that lists its choices ({a,b,c}, as
// CLI::IsMember describes itself) completes those choices; anything else
// completes nothing. A new option or subcommand needs no change here.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "core/cli.h"
#include "python/front_end.h"

namespace {

// What the value of an option or a positional argument is.
enum class ValueKind { None, Codes, Paths, Choices, Commands, Other };

std::string_view kind_name(ValueKind kind) {
    switch (kind) {
    case ValueKind::None: return "flag";
    case ValueKind::Codes: return "codes";
    case ValueKind::Paths: return "paths";
    case ValueKind::Choices: return "choices";
    case ValueKind::Commands: return "commands";
    case ValueKind::Other: return "other";
    }
    return "other";
}

struct OptionInfo {
    std::vector<std::string> names; // "-h", "--help"; empty for a positional
    std::string value_name;         // "CODES"; empty for a flag
    ValueKind kind = ValueKind::None;
    std::vector<std::string> choices;
    std::string description;
    bool repeatable = false;
};

struct CommandInfo {
    std::string name; // empty for the top level
    std::string description;
    std::vector<OptionInfo> options;
    std::vector<OptionInfo> positionals;
};

// One line: the generated files keep every text on one line.
std::string one_line(std::string text) {
    for (char& ch : text) {
        if (ch == '\n' || ch == '\t' || ch == '\r') ch = ' ';
    }
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (true) {
        const std::size_t next = text.find(separator, pos);
        pieces.emplace_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) return pieces;
        pos = next + 1;
    }
}

// The choices a validator description such as "{full,concise}" lists; a
// mapping's "{a->1,b->2}" gives its keys.
std::vector<std::string> listed_choices(std::string_view description) {
    if (description.size() < 2 || description.front() != '{' || description.back() != '}') return {};
    std::vector<std::string> choices;
    for (std::string piece : split(description.substr(1, description.size() - 2), ',')) {
        if (const std::size_t arrow = piece.find("->"); arrow != std::string::npos) piece.resize(arrow);
        if (!piece.empty()) choices.push_back(piece);
    }
    return choices;
}

OptionInfo describe_option(const CLI::Option& option) {
    OptionInfo info;
    for (const std::string& name : option.get_snames()) info.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) info.names.push_back("--" + name);
    info.description = one_line(option.get_description());
    info.repeatable = option.get_expected_max() > 1;
    if (option.get_expected_max() == 0) return info; // a flag

    // The full type name is the value name, then ":"-separated validator
    // descriptions.
    const std::vector<std::string> parts = split(option.get_type_name(), ':');
    info.value_name = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::vector<std::string> choices = listed_choices(parts[i]);
        if (!choices.empty()) info.choices = std::move(choices);
    }
    std::string name = info.value_name.empty() ? option.get_name(true) : info.value_name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    if (!info.choices.empty()) {
        info.kind = ValueKind::Choices;
    } else if (name == "CODES" || name == "CODE") {
        info.kind = ValueKind::Codes;
    } else if (name == "PATHS" || name == "PATH" || name == "FILE" || name == "FILES" || name == "DIR" ||
               name == "GLOB") {
        info.kind = ValueKind::Paths;
    } else if (name == "COMMAND") {
        info.kind = ValueKind::Commands;
    } else {
        info.kind = ValueKind::Other;
    }
    if (info.value_name.empty()) info.value_name = option.get_name(true);
    return info;
}

CommandInfo describe_command(const CLI::App& app) {
    CommandInfo command;
    command.name = app.get_parent() == nullptr ? "" : app.get_name();
    command.description = one_line(app.get_description());
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) continue; // hidden
        if (option->get_positional()) {
            command.positionals.push_back(describe_option(*option));
            command.positionals.back().names.clear();
        } else {
            command.options.push_back(describe_option(*option));
        }
    }
    return command;
}

std::vector<CommandInfo> describe_cli() {
    std::vector<CommandInfo> commands;
    kel::visit_cli_definition([&commands](const CLI::App& app) {
        commands.push_back(describe_command(app));
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); })) {
            commands.push_back(describe_command(*sub));
        }
    });
    return commands;
}

// ------------------------------------------------------------ completions

// The option table the completion templates read, one record a line,
// fields separated by tabs:
//   rule     CODE  SUMMARY
//   command  NAME  DESCRIPTION
//   option   COMMAND  NAMES  KIND  CHOICES  DESCRIPTION
//   argument COMMAND  KIND
// COMMAND is "-" for the top level; NAMES and CHOICES are separated by
// spaces ("-" when empty); KIND is flag, codes, paths, choices, commands or
// other.
std::string completion_data(const std::vector<CommandInfo>& commands) {
    std::string out;
    const auto join = [](const std::vector<std::string>& items) {
        if (items.empty()) return std::string("-");
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
        return text;
    };
    for (const kel::RuleInfo& rule : kel::py::python_language().rules) {
        out += fmt::format("rule\t{}\t{}\n", rule.code, one_line(std::string(rule.summary)));
    }
    for (const CommandInfo& command : commands) {
        if (!command.name.empty()) out += fmt::format("command\t{}\t{}\n", command.name, command.description);
    }
    for (const CommandInfo& command : commands) {
        const std::string name = command.name.empty() ? "-" : command.name;
        for (const OptionInfo& option : command.options) {
            out += fmt::format("option\t{}\t{}\t{}\t{}\t{}\n", name, join(option.names), kind_name(option.kind),
                               join(option.choices), option.description.empty() ? "-" : option.description);
        }
        for (const OptionInfo& positional : command.positionals) {
            out += fmt::format("argument\t{}\t{}\n", name, kind_name(positional.kind));
        }
    }
    return out;
}

// ------------------------------------------------------------- man page

// Text for a roff line: backslashes and hyphens escaped, a leading dot or
// quote guarded, `code` spans set in bold.
std::string roff(std::string_view text) {
    std::string out;
    bool bold = false;
    for (const char ch : text) {
        switch (ch) {
        case '\\': out += "\\e"; break;
        case '-': out += "\\-"; break;
        case '`':
            out += bold ? "\\fR" : "\\fB";
            bold = !bold;
            break;
        default: out += ch;
        }
    }
    if (bold) out += "\\fR";
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string option_heading(const OptionInfo& option) {
    std::string heading;
    for (const std::string& name : option.names) {
        if (!heading.empty()) heading += ", ";
        heading += "\\fB" + roff(name) + "\\fR";
    }
    if (!option.value_name.empty()) heading += " \\fI" + roff(option.value_name) + "\\fR";
    return heading;
}

std::string option_entries(const std::vector<OptionInfo>& options) {
    std::string out;
    for (const OptionInfo& option : options) {
        out += ".TP\n" + option_heading(option) + "\n" + roff(option.description) + "\n";
        if (!option.choices.empty()) {
            std::string list;
            for (const std::string& choice : option.choices) list += (list.empty() ? "" : ", ") + ("\\fB" + roff(choice) + "\\fR");
            out += ".br\nOne of: " + list + ".\n";
        }
    }
    return out;
}

std::string usage_line(const CommandInfo& command) {
    std::string line = ".B kel\n";
    if (!command.name.empty()) line = ".B kel " + roff(command.name) + "\n";
    std::string args;
    if (!command.options.empty()) args += "[\\fIOPTIONS\\fR]";
    for (const OptionInfo& positional : command.positionals) {
        if (!args.empty()) args += " ";
        args += "[\\fI" + roff(positional.value_name) + "\\fR]" + (positional.repeatable ? "..." : "");
    }
    return ".br\n" + line + args + "\n";
}

std::string man_synopsis(const std::vector<CommandInfo>& commands) {
    std::string out;
    for (const CommandInfo& command : commands) out += usage_line(command);
    return out;
}

std::string man_options(const std::vector<CommandInfo>& commands) {
    return commands.empty() ? std::string() : option_entries(commands.front().options);
}

std::string man_commands(const std::vector<CommandInfo>& commands) {
    std::string out;
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const CommandInfo& command = commands[i];
        out += ".SS \"kel " + roff(command.name);
        for (const OptionInfo& positional : command.positionals) out += " [" + roff(positional.value_name) + "]";
        out += "\"\n" + roff(command.description) + "\n";
        for (const OptionInfo& positional : command.positionals) {
            out += ".TP\n\\fI" + roff(positional.value_name) + "\\fR\n" + roff(positional.description) + "\n";
        }
        out += option_entries(command.options);
    }
    return out;
}

std::string man_rules() {
    std::string out;
    for (const kel::RuleInfo& rule : kel::py::python_language().rules) {
        std::string marks;
        if (rule.default_on) marks = "on by default";
        if (rule.fixable) marks += marks.empty() ? "fixable" : ", fixable";
        out += ".TP\n\\fB" + roff(rule.code) + "\\fR" + (marks.empty() ? "" : " (" + marks + ")") + "\n" +
               roff(rule.summary) + "\n";
    }
    return out;
}

// ------------------------------------------------------------- files

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The template with each line that is exactly a key replaced by its text
// (which ends with a newline, or is empty), and @VERSION@ replaced anywhere.
std::string fill(const std::string& text, const std::vector<std::pair<std::string, std::string>>& sections) {
    std::string out;
    for (const std::string& line : split(text, '\n')) {
        const auto section = std::find_if(sections.begin(), sections.end(),
                                          [&line](const auto& entry) { return entry.first == line; });
        if (section != sections.end()) {
            out += section->second;
            continue;
        }
        std::string copy = line;
        for (std::size_t at = copy.find("@VERSION@"); at != std::string::npos; at = copy.find("@VERSION@", at)) {
            copy.replace(at, 9, KEL_VERSION);
        }
        out += copy + "\n";
    }
    out.pop_back(); // the split gives one more piece after the last newline
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: kel-docgen OUT_DIR kel.1.in kel.bash.in _kel.in kel.fish.in\n";
        return 2;
    }
    const std::string out = argv[1];
    try {
        const std::vector<CommandInfo> commands = describe_cli();
        write_text(out + "/kel.1", fill(read_text(argv[2]), {{"@SYNOPSIS@", man_synopsis(commands)},
                                                            {"@OPTIONS@", man_options(commands)},
                                                            {"@COMMANDS@", man_commands(commands)},
                                                            {"@RULES@", man_rules()}}));
        const std::string data = completion_data(commands);
        write_text(out + "/kel.bash", fill(read_text(argv[3]), {{"@DATA@", data}}));
        write_text(out + "/_kel", fill(read_text(argv[4]), {{"@DATA@", data}}));
        // fish reads its table from comment lines of its own file.
        std::string comments;
        for (const std::string& line : split(data, '\n')) {
            if (!line.empty()) comments += "#@ " + line + "\n";
        }
        write_text(out + "/kel.fish", fill(read_text(argv[5]), {{"@DATA@", comments}}));
    } catch (const std::exception& error) {
        std::cerr << "kel-docgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
