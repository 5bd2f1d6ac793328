// The command-line parser: the input is the argument list, NUL-separated.
// Whatever the words, the outcome is a command line to run, or an exit
// status of 0 (help, version) or 2 (usage error).
#include <string>
#include <vector>

#include "core/cli.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    std::string_view input = fuzz::as_text(data, size);
    std::vector<std::string> words = {"kel"};
    while (!input.empty() && words.size() < 64) words.emplace_back(fuzz::take_field(input));
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);

    const CliOutcome outcome = parse_cli(static_cast<int>(words.size()), argv.data());
    if (outcome.cli) {
        fuzz::require(outcome.exit_code == 0, "a command line to run has status 0");
        const Cli& cli = *outcome.cli;
        for (const auto* list : {&cli.select, &cli.extend_select, &cli.ignore, &cli.exclude}) {
            for (const std::string& piece : *list) {
                fuzz::require(piece.find(',') == std::string::npos, "list values are split at commas");
            }
        }
    } else {
        fuzz::require(outcome.exit_code == 0 || outcome.exit_code == 2, "help exits 0, usage errors 2");
    }
    return 0;
}
