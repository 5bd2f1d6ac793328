// Process entry of kel.
#include <string_view>

#include "core/cli.h"
#include "core/large_stack.h"
#include "python/front_end.h"
#include "server/lsp/server.h"
#include "server/mcp/server.h"

namespace {

int run_kel(int argc, char** argv) {
    // `kel server` speaks the language server protocol on standard input
    // and output instead of taking the command line's options.
    if (argc >= 2 && std::string_view(argv[1]) == "server") {
        return kel::lsp::run_server_command(kel::py::python_language(), argc - 1, argv + 1);
    }
    const kel::CliOutcome outcome = kel::parse_cli(argc, argv);
    if (!outcome.cli) return outcome.exit_code;
    if (outcome.cli->command && outcome.cli->command->kind == kel::Command::Kind::Mcp) {
        return kel::mcp::serve_stdio(kel::py::python_language());
    }
    return kel::py::run(*outcome.cli);
}

} // namespace

int main(int argc, char** argv) {
    // The recursion of a run goes as deep as the deepest source nests: the
    // run goes on a thread with a large stack.
    return kel::run_on_large_stack([&] { return run_kel(argc, argv); });
}
