// Process entry of kel.
#include "core/cli.h"
#include "python/front_end.h"

// Parses the command line, then either exits with the parser's code or runs the linter.
int main(int argc, char** argv) {
    const kel::CliOutcome outcome = kel::parse_cli(argc, argv);
    if (!outcome.cli) return outcome.exit_code;
    return kel::py::run(*outcome.cli);
}
