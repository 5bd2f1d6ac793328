// `kel mcp`: the tool server for coding agents. Maps the Model Context
// Protocol onto the tools (tools.h) and the rule pages; the JSON-RPC layer
// moves the messages, one per line on standard input and output.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "server/jsonrpc.h"
#include "server/mcp/roots.h"
#include "server/mcp/tools.h"

namespace kel::mcp {

// The protocol versions served, newest first: the current one and the two
// before it.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26"};

// The version to answer an `initialize` that asks for `requested`: the same
// when it is served, else the newest served.
std::string_view negotiate_version(std::string_view requested);

class Server {
public:
    // `working_directory` stands for the roots while the client gives none.
    Server(const Language& language, jsonrpc::Connection& connection, std::filesystem::path working_directory);

    const Roots& roots() const { return roots_; }

private:
    jsonrpc::Json initialize(const jsonrpc::Json& params);
    jsonrpc::Json call_tool(const jsonrpc::Json& params, jsonrpc::Request& request);
    jsonrpc::Json read_resource(const jsonrpc::Json& params) const;
    jsonrpc::Json list_resources() const;
    // Asks the client for its roots; tool calls wait until they come.
    void request_roots();
    void take_roots(const jsonrpc::Response& response);
    jsonrpc::Json run_tool(const std::string& name, const jsonrpc::Json& arguments, const StillWanted& wanted);
    void log(std::string_view message) const;

    struct Waiting {
        jsonrpc::Json id;
        std::string name;
        jsonrpc::Json arguments;
    };

    const Language& language_;
    jsonrpc::Connection& connection_;
    std::filesystem::path working_directory_;
    Tools tools_;
    Roots roots_;
    bool client_has_roots_ = false;
    // Tool calls that came before the client's roots did.
    bool roots_pending_ = false;
    std::vector<Waiting> waiting_;
};

// Serves standard input and output until the input ends; the exit status.
int serve_stdio(const Language& language);

} // namespace kel::mcp
