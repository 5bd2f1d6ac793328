/*
 * Answers Model Context Protocol requests by running tools against the client's directories and
 * serving rule pages as resources. The constructor registers the handlers on the connection, and
 * `initialize` records whether the client can list roots. If it can, tool calls are queued from
 * then on, until the answer to `roots/list` reaches `take_roots`, which sets the roots and then
 * runs the queue in order. Calls that need no waiting go straight from `call_tool` to `run_tool`,
 * the path both share.
 */
#include "server/mcp/server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/output/json.h"
#include "core/text.h"

namespace kel::mcp {

namespace {

using Rpc = jsonrpc::Json;

// The code the protocol gives a resource that does not exist.
constexpr int kResourceNotFound = -32002;
constexpr std::string_view kRulePrefix = "kel://rules/";

// Tool results are built in key order for people reading them; the
// connection speaks plain JSON.
Rpc plain(const mcp::Json& ordered) { return Rpc::parse(output::dump_json(ordered)); }

const RuleInfo* rule_of_uri(std::span<const RuleInfo> rules, std::string_view uri) {
    if (!uri.starts_with(kRulePrefix)) return nullptr;
    const std::string_view code = uri.substr(kRulePrefix.size());
    for (const RuleInfo& rule : rules) {
        if (rule.code == code) return &rule;
    }
    return nullptr;
}

std::filesystem::path current_directory() {
    std::string buffer(PATH_MAX, '\0');
    // ERANGE means that the buffer is too short, so it is doubled and the call repeated. After
    // another failure, such as a directory that has been removed, "/" is used.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // Drops the NUL padding, which would otherwise become part of the path.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

} // namespace

// The view returned points at the constant table, not at `requested`, so it outlives the argument.
// An unserved "2024-01-01" gives "2025-11-25".
std::string_view negotiate_version(std::string_view requested) {
    for (std::string_view version : kProtocolVersions) {
        if (version == requested) return version;
    }
    return kProtocolVersions[0];
}

Server::Server(const Language& language, jsonrpc::Connection& connection, std::filesystem::path working_directory)
    : language_(language), connection_(connection), working_directory_(std::move(working_directory)), tools_(language) {
    // Set before a message can arrive, so that a client without roots has its calls resolved
    // against the working directory. The handlers below capture `this`, so the server must stay in
    // place while the connection may call them.
    roots_.set({working_directory_});
    connection_.on_request("initialize", [this](const Rpc& params, jsonrpc::Request&) { return initialize(params); });
    connection_.on_request("ping", [](const Rpc&, jsonrpc::Request&) { return Rpc::object(); });
    connection_.on_request("tools/list", [this](const Rpc&, jsonrpc::Request&) {
        return Rpc{{"tools", plain(tools_.list())}};
    });
    connection_.on_request("tools/call",
                           [this](const Rpc& params, jsonrpc::Request& request) { return call_tool(params, request); });
    connection_.on_request("resources/list", [this](const Rpc&, jsonrpc::Request&) { return list_resources(); });
    connection_.on_request("resources/templates/list", [](const Rpc&, jsonrpc::Request&) {
        return Rpc{{"resourceTemplates", Rpc::array()}};
    });
    connection_.on_request("resources/read", [this](const Rpc& params, jsonrpc::Request&) { return read_resource(params); });
    // The client is asked for its roots only once it reports that it is initialized; `initialize`
    // has already made tool calls wait by then.
    connection_.on_notification("notifications/initialized", [this](const Rpc&) {
        if (client_has_roots_) request_roots();
    });
    // A changed list is fetched afresh, and tool calls wait again until the answer is in.
    connection_.on_notification("notifications/roots/list_changed", [this](const Rpc&) {
        if (client_has_roots_) request_roots();
    });
    connection_.on_log([this](std::string_view message) { log(message); });
}

Rpc Server::initialize(const Rpc& params) {
    // The shape is tested from the outside in, so that the key is read only from an object that
    // holds it.
    if (!params.is_object() || !params.contains("protocolVersion") || !params["protocolVersion"].is_string()) {
        throw jsonrpc::Error(jsonrpc::code::invalid_params, "initialize needs a protocolVersion string");
    }
    const std::string requested = params["protocolVersion"].get<std::string>();
    const std::string_view version = negotiate_version(requested);
    if (version != requested) log(fmt::format("the client asked for protocol {}; answering with {}", requested, version));
    // Only the presence of `roots` counts, not what it holds.
    client_has_roots_ = params.contains("capabilities") && params["capabilities"].is_object() &&
                        params["capabilities"].contains("roots");
    // Until the client's roots come, a tool call waits for them.
    roots_pending_ = client_has_roots_;
    return Rpc{
        {"protocolVersion", version},
        {"capabilities", {{"tools", {{"listChanged", false}}}, {"resources", {{"listChanged", false}, {"subscribe", false}}}}},
        {"serverInfo", {{"name", "kel"}, {"title", "kel Python linter"}, {"version", KEL_VERSION}}},
        {"instructions",
         "kel lints Python. Call `lint` on files, directories or a source snippet before you write it; "
         "each finding comes with a fix hint. `fix` previews the automatic fixes as a diff (write: true applies "
         "them). `docs` and the kel://rules/CODE resources explain each rule."},
    };
}

// The flag goes up before the request is sent, so that a tool call handled in between is queued
// and not run against the old roots.
void Server::request_roots() {
    roots_pending_ = true;
    connection_.request("roots/list", nullptr, [this](const jsonrpc::Response& response) { take_roots(response); });
}

void Server::take_roots(const jsonrpc::Response& response) {
    std::vector<std::filesystem::path> directories;
    // An error response carries no usable result and takes the same way as a malformed one, to the
    // fallback below.
    bool usable = response.result && response.result->is_object() && response.result->contains("roots") &&
                  (*response.result)["roots"].is_array();
    if (usable) {
        for (const Rpc& root : (*response.result)["roots"]) {
            if (!root.is_object() || !root.contains("uri") || !root["uri"].is_string()) continue;
            const std::string uri = root["uri"].get<std::string>();
            if (std::optional<std::string> path = path_of_file_uri(uri)) {
                directories.emplace_back(*path);
            } else {
                log(fmt::format("left out the root {}: only local file: URIs are served", uri));
            }
        }
        roots_.set(directories);
        // This can be empty although the client listed entries: `set` drops directories that do
        // not exist, and entries with other URIs were left out above.
        if (roots_.empty()) {
            // A client that lists no root gave none.
            log("the client listed no usable root; the working directory stands for the roots");
            roots_.set({working_directory_});
        }
    } else {
        // A client that cannot list its roots gave none.
        log("the client did not list its roots; the working directory stands for them");
        roots_.set({working_directory_});
    }
    // Lowered only after the roots are set, and on both branches above, so that an unusable answer
    // does not keep later calls waiting.
    roots_pending_ = false;
    // The queue is taken out of the member first, so the loop runs over a list that nothing else
    // changes.
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (Waiting& call : waiting) {
        const Rpc id = call.id;
        // A call cancelled while it waited does not reach the tool; its id is still handed to the
        // connection, with an empty object.
        if (connection_.is_cancelled(id)) {
            connection_.respond(id, Rpc::object());
            continue;
        }
        // Every waiting call is answered, also when one of them fails.
        try {
            // `Waiting` keeps no `Request`, so cancellation is looked up by id on the connection.
            Rpc result = run_tool(call.name, call.arguments, [this, id] { return !connection_.is_cancelled(id); });
            connection_.respond(id, std::move(result));
        } catch (const std::exception& error) {
            connection_.respond_error(id, jsonrpc::code::internal_error, fmt::format("Internal error: {}", error.what()));
        }
    }
}

Rpc Server::call_tool(const Rpc& params, jsonrpc::Request& request) {
    if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
        throw jsonrpc::Error(jsonrpc::code::invalid_params, "tools/call needs the tool's name");
    }
    const std::string name = params["name"].get<std::string>();
    // An unknown tool is refused at once, even while the roots are pending. It is a protocol
    // error, whereas bad arguments to a known tool come back as a tool result with `isError` set.
    if (!tools_.has(name)) {
        throw jsonrpc::Error(jsonrpc::code::invalid_params, fmt::format("Unknown tool: {}", lossy_utf8(name)));
    }
    // Missing arguments become an empty object; an explicit null is passed on as null, which
    // `docs` accepts and `lint` and `fix` refuse.
    const Rpc arguments = params.contains("arguments") ? params["arguments"] : Rpc::object();
    if (roots_pending_) {
        // The null returned here is not the answer: the request is deferred, and `take_roots`
        // responds later under the saved id.
        request.defer();
        waiting_.push_back(Waiting{request.id(), name, arguments});
        return nullptr;
    }
    // The lambda holds `request` by reference, which is sound because it is used only while
    // `run_tool` runs.
    return run_tool(name, arguments, [&request] { return !request.cancelled(); });
}

Rpc Server::run_tool(const std::string& name, const Rpc& arguments, const StillWanted& wanted) {
    try {
        // Goes through text because the two JSON types differ in how they store objects. Invalid
        // UTF-8 is replaced, as the default handler would throw on it.
        const mcp::Json ordered_arguments =
            mcp::Json::parse(arguments.dump(-1, ' ', false, Rpc::error_handler_t::replace));
        ToolResult result = tools_.call(name, ordered_arguments, roots_, wanted);
        Rpc answer{{"content", Rpc::array({Rpc{{"type", "text"}, {"text", lossy_utf8(result.text)}}})}};
        // Error results carry only text, so the key is left out and not sent as null.
        if (!result.structured.is_null()) answer["structuredContent"] = plain(result.structured);
        answer["isError"] = result.is_error;
        return answer;
    } catch (const std::bad_alloc&) {
        // Around the tool too (the copy of its arguments, the answer): the
        // answer a tool gives when its work does not fit.
        return Rpc{{"content", Rpc::array({Rpc{{"type", "text"}, {"text", "out of memory: narrow the request\n"}}})},
                   {"isError", true}};
    }
}

Rpc Server::list_resources() const {
    Rpc resources = Rpc::array();
    for (const RuleInfo& rule : language_.rules) {
        // Built from the same prefix that `rule_of_uri` strips, so each URI listed here can be
        // read back. `size` is the length of the page in bytes.
        resources.push_back(Rpc{{"uri", fmt::format("{}{}", kRulePrefix, rule.code)},
                                 {"name", rule.code},
                                 {"title", fmt::format("{} - {}", rule.code, rule.title)},
                                 {"description", rule.summary},
                                 {"mimeType", "text/markdown"},
                                 {"size", rule.doc.size()}});
    }
    return Rpc{{"resources", std::move(resources)}};
}

Rpc Server::read_resource(const Rpc& params) const {
    if (!params.is_object() || !params.contains("uri") || !params["uri"].is_string()) {
        throw jsonrpc::Error(jsonrpc::code::invalid_params, "resources/read needs a uri");
    }
    const std::string uri = params["uri"].get<std::string>();
    const RuleInfo* rule = rule_of_uri(language_.rules, uri);
    if (rule == nullptr) {
        // The URI came from the client and is cleaned of invalid UTF-8 before it is echoed in the
        // error data.
        throw jsonrpc::Error(kResourceNotFound, "Resource not found", Rpc{{"uri", lossy_utf8(uri)}});
    }
    // Here the URI can be echoed as it is, since it matched the prefix and a rule's code exactly.
    return Rpc{{"contents", Rpc::array({Rpc{{"uri", uri}, {"mimeType", "text/markdown"}, {"text", rule->doc}}})}};
}

// Goes to standard error because standard output carries the protocol messages, and a stray line
// there would break the framing.
void Server::log(std::string_view message) const {
    const std::string line = fmt::format("kel mcp: {}\n", message);
    std::string_view rest = line;
    while (!rest.empty()) {
        // A write may take only part of the line, so the loop goes on with the rest. An
        // interrupted call is repeated; on another error the message is dropped.
        const ssize_t count = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
}

int serve_stdio(const Language& language) {
    // A client that goes away makes writes fail, not the process die.
    std::signal(SIGPIPE, SIG_IGN);
    jsonrpc::FdOutput output(STDOUT_FILENO);
    jsonrpc::Connection connection({.framing = jsonrpc::Framing::line,
                                    .cancel_method = "notifications/cancelled",
                                    .cancel_id_field = "requestId",
                                    .answer_cancelled = false,
                                    .batches = true},
                                   output);
    // The handlers are in place before `serve` reads the first message. Declared last, the server
    // is destroyed first, while the connection it refers to still exists.
    Server server(language, connection, current_directory());
    connection.serve(STDIN_FILENO);
    return 0;
}

} // namespace kel::mcp
