// Process entry of kel.

#include "core/cli.h"
#include "core/large_stack.h"
#include "python/front_end.h"
#include "server/lsp/server.h"
#include "server/mcp/server.h"

namespace {

int run_kel(int argc, char** argv) {
    const kel::CliOutcome outcome = kel::parse_cli(argc, argv);
    if (!outcome.cli) return outcome.exit_code;
    if (outcome.cli->command && outcome.cli->command->kind == kel::Command::Kind::Mcp) {
        return kel::mcp::serve_stdio(kel::py::python_language());
    }
    if (outcome.cli->command && outcome.cli->command->kind == kel::Command::Kind::Server) {
        return kel::lsp::serve_stdio(kel::py::python_language());
    }
    return kel::py::run(*outcome.cli);
}

} // namespace

int main(int argc, char** argv) {
    // The recursion of a run goes as deep as the deepest source nests: the
    // run goes on a thread with a large stack.
    return kel::run_on_large_stack([&] { return run_kel(argc, argv); });
}
