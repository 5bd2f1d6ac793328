/*
 * Runs the linter as a language server over JSON-RPC. serve_stdio builds the server and lets its
 * connection read messages, which reach the handlers through wrappers that enforce the initialize
 * and shutdown order. The handlers share a table of open documents, a configuration cache keyed by
 * directory, and a queue of documents awaiting diagnostics. An edit just updates the text and
 * queues the document; the checking happens when the connection is idle, or when a request needs
 * findings. Reloading the configuration raises a generation number, which makes results cached in
 * the documents stale.
 */
#include "server/lsp/server.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

#include <fmt/format.h>

#include "core/output/uri.h"
#include "server/lsp/actions.h"

namespace kel::lsp {
namespace {

using jsonrpc::Error;
namespace code = jsonrpc::code;

// The message types of window/logMessage and window/showMessage.
constexpr int kError = 1;
// Also sent as the severity of a finding: the protocol gives errors and warnings the same numbers,
// 1 and 2, in diagnostics as in messages.
constexpr int kWarning = 2;
constexpr int kInfo = 3;

// A document from this size on gives its storage back when it is closed.
constexpr std::size_t kLargeDocument = 1 << 20;

// The dots matter: a client asking for "source" or "source.fixAll" gets this kind too, through the
// prefix test in `wanted`.
constexpr std::string_view kFixAllKind = "source.fixAll.kel";
constexpr std::string_view kConfigNames[] = {".kel.toml", "kel.toml", "pyproject.toml"};

// Gives -1 for a character that is no hex digit, which the URI decoder uses to tell a real escape
// from a plain "%".
int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The absolute path a `file:` URI names, or nothing for another kind of
// URI or another host.
std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? b + 32 : b);
        })) {
        return std::nullopt;
    }
    uri.remove_prefix(scheme.size());
    if (uri.starts_with("localhost/")) uri.remove_prefix(9);
    if (!uri.starts_with('/')) return std::nullopt;
    // The query and fragment are cut before decoding, so an escaped "%23" or "%3F" remains part of
    // the file name.
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string path;
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // An escape needs two hex digits after the "%": "/a%20b" becomes "/a b", while "/50%" or
        // "/a%zz" is kept as written. The length test comes first so that the digits are not read
        // past the end.
        if (uri[i] == '%' && i + 2 < uri.size() + 0 && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare name belongs to the current directory. A file directly under the root has to give
    // "/", since cutting at slash 0 would give an empty path.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string last_component(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ends_with_extension(std::string_view path, std::span<const std::string_view> extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view extension) {
        // The extensions are listed without their dot, so the dot is checked on its own: "a.py"
        // matches "py", but "happy" does not. The path must also hold something before the dot.
        return path.size() > extension.size() + 1 && path.ends_with(extension) &&
               path[path.size() - extension.size() - 1] == '.';
    });
}

bool is_config_name(std::string_view path) {
    const std::string name = last_component(path);
    return std::find(std::begin(kConfigNames), std::end(kConfigNames), name) != std::end(kConfigNames);
}

Position position_from_json(const Json& position) {
    // The numbers are read as signed so that a negative one is refused here, before the casts
    // below would turn it into a huge unsigned value.
    const std::int64_t line = position.at("line").get<std::int64_t>();
    const std::int64_t character = position.at("character").get<std::int64_t>();
    if (line < 0 || character < 0) throw Error(code::invalid_params, "a position must not be negative");
    return Position{static_cast<std::size_t>(line), static_cast<std::size_t>(character)};
}

Json position_json(Position position) { return Json{{"line", position.line}, {"character", position.character}}; }

bool before(Position a, Position b) {
    // The order is strict. Callers test overlap by asking whether one range ends before the other
    // starts, so two ranges that merely touch count as meeting.
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Whether a code action of `kind` was asked for by `only` (all when absent).
bool wanted(const Json& only, std::string_view kind) {
    // A kind is matched by whole dotted parts: "source" covers "source.fixAll.kel", but
    // "source.fix" does not, because the character after the prefix is "A" and not a dot. An empty
    // array asks for nothing, unlike an absent one.
    if (!only.is_array()) return true;
    return std::any_of(only.begin(), only.end(), [&](const Json& entry) {
        if (!entry.is_string()) return false;
        const std::string& prefix = entry.get_ref<const std::string&>();
        return kind == prefix || (kind.starts_with(prefix) && kind.size() > prefix.size() && kind[prefix.size()] == '.');
    });
}

std::string finding_message(const Violation& finding, const RuleInfo* rule) {
    std::string message(finding.message);
    if (finding.detail) message += fmt::format(": `{}`", *finding.detail);
    if (rule != nullptr && !rule->fix_hint.empty()) message += fmt::format("\nFix: {}.", rule->fix_hint);
    return message;
}

const RuleInfo* rule_of(const Language& language, std::string_view code) {
    for (const RuleInfo& rule : language.rules) {
        if (rule.code == code) return &rule;
    }
    // A code without a rule is not an error: callers then leave out the hint, the fix or the
    // documentation page.
    return nullptr;
}

} // namespace

Server::Server(const Language& language, jsonrpc::Output& output, std::string working_directory)
    : language_(language),
      connection_(jsonrpc::Options{jsonrpc::Framing::content_length, "$/cancelRequest", "id", true, false}, output),
      working_directory_(std::move(working_directory)),
      context_(std::make_unique<LintContext>(language)) {
    // The handlers capture `this`, so the server must stay at the address where it was built for
    // as long as its connection can call them.
    register_handlers();
}

template <class Handler>
void Server::request(const std::string& method, Handler handler) {
    // The state tests run at the time of the call, not at registration. "initialize" is accepted
    // until it has succeeded once, other requests wait for it, and after "shutdown" further
    // requests are refused, a second "shutdown" included.
    connection_.on_request(method, [this, method, handler](const Json& params, jsonrpc::Request& request) -> Json {
        if (method == "initialize") {
            if (initialized_) throw Error(code::invalid_request, "the server is already initialized");
        } else if (!initialized_) {
            throw Error(code::server_not_initialized, "the server is not initialized yet");
        }
        if (shutdown_) throw Error(code::invalid_request, "the server is shutting down");
        return handler(params, request);
    });
}

template <class Handler>
void Server::notification(const std::string& method, Handler handler) {
    connection_.on_notification(method, [this, method, handler](const Json& params) {
        // A notification has no reply to carry an error, so one that comes too early is dropped.
        // "exit" is let through so that a client can end a server it never initialized.
        if (!initialized_ && method != "exit") return;
        handler(params);
    });
}

void Server::register_handlers() {
    request("initialize", [this](const Json& params, jsonrpc::Request&) { return initialize(params); });
    request("shutdown", [this](const Json&, jsonrpc::Request&) {
        // This just sets the flag and answers; the connection keeps running until the "exit"
        // notification stops it.
        shutdown_ = true;
        return Json(nullptr);
    });
    request("textDocument/diagnostic",
            [this](const Json& params, jsonrpc::Request& request) { return pull_diagnostics(params, request); });
    request("textDocument/codeAction", [this](const Json& params, jsonrpc::Request&) { return code_actions(params); });
    request("textDocument/hover", [this](const Json& params, jsonrpc::Request&) { return hover(params); });

    notification("initialized", [this](const Json&) { initialized(); });
    notification("exit", [this](const Json&) { connection_.stop(); });
    notification("$/setTrace", [this](const Json& params) { trace_ = params.at("value").get<std::string>(); });
    notification("textDocument/didOpen", [this](const Json& params) { did_open(params); });
    notification("textDocument/didChange", [this](const Json& params) { did_change(params); });
    notification("textDocument/didSave", [this](const Json& params) { did_save(params); });
    notification("textDocument/didClose", [this](const Json& params) { did_close(params); });
    notification("workspace/didChangeWatchedFiles", [this](const Json& params) { did_change_watched_files(params); });
    // The parameters are not looked at, because the settings come from the configuration files;
    // the message serves as a signal to read those again.
    notification("workspace/didChangeConfiguration", [this](const Json&) { reload_configurations(); });
    notification("workspace/didChangeWorkspaceFolders",
                 [this](const Json& params) { did_change_workspace_folders(params); });

    connection_.on_idle([this] { idle(); });
    connection_.on_log([this](std::string_view message) { log(kWarning, message); });
}

// ---------------------------------------------------------------- lifecycle

Json Server::initialize(const Json& params) {
    const Json capabilities = params.value("capabilities", Json::object());
    const Json general = capabilities.value("general", Json::object());
    const Json encodings = general.value("positionEncodings", Json::array());
    // UTF-8 is taken whenever the client offers it, wherever it stands in the list: measuring
    // between two known bytes is then a subtraction. Otherwise the encoding keeps its initial
    // value, and the reply below tells the client which one is in force.
    if (encodings.is_array() &&
        std::find(encodings.begin(), encodings.end(), Json(encoding_name(PositionEncoding::utf8))) != encodings.end()) {
        encoding_ = PositionEncoding::utf8;
    }
    const Json text_document = capabilities.value("textDocument", Json::object());
    // The mere presence of the capability switches the server to pulling: from then on `idle`
    // publishes nothing, and diagnostics leave in answers to requests.
    pull_model_ = text_document.is_object() && text_document.contains("diagnostic");
    const Json workspace = capabilities.value("workspace", Json::object());
    if (workspace.is_object()) {
        refresh_support_ = workspace.value("/diagnostics/refreshSupport"_json_pointer, false);
        watch_registration_ = workspace.value("/didChangeWatchedFiles/dynamicRegistration"_json_pointer, false);
    }
    if (params.contains("trace") && params["trace"].is_string()) trace_ = params["trace"];

    // A folder whose URI names no local path is left out. The URI is stored beside the path
    // because a later removal is matched by URI.
    const auto add_folder = [this](const std::string& uri) {
        if (std::optional<std::string> path = path_of_file_uri(uri)) folders_.push_back(Folder{uri, *path});
    };
    // The sources are tried from newest to oldest, and the first usable one wins. A null
    // "workspaceFolders" is not an array, so it falls through to "rootUri".
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const Json& folder : params["workspaceFolders"]) add_folder(folder.at("uri").get<std::string>());
    } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
        add_folder(params["rootUri"].get<std::string>());
    } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
        const std::string root = params["rootPath"];
        if (root.starts_with('/')) folders_.push_back(Folder{output::file_uri(root), root});
    }
    // Set after the parameters have been read: if one of them throws, the server still counts as
    // uninitialized and the client may try again.
    initialized_ = true;

    // In the sync options, "change" 2 is the protocol's incremental mode: edits arrive as ranges
    // with replacement text, which did_change applies one by one.
    Json server_capabilities = {
        {"positionEncoding", encoding_name(encoding_)},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix", kFixAllKind}}, {"resolveProvider", false}}},
        {"hoverProvider", true},
        {"diagnosticProvider",
         {{"identifier", "kel"}, {"interFileDependencies", false}, {"workspaceDiagnostics", false}}},
        {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
    };
    return Json{{"capabilities", std::move(server_capabilities)},
                {"serverInfo", {{"name", "kel"}, {"version", KEL_VERSION}}}};
}

void Server::initialized() {
    // Without dynamic registration there is nobody to ask for file events. A save of a
    // configuration file in the editor still reaches did_save.
    if (!watch_registration_) return;
    Json watchers = Json::array();
    for (const std::string_view name : kConfigNames) watchers.push_back({{"globPattern", fmt::format("**/{}", name)}});
    const Json registration = {{"id", "kel-configuration-files"},
                               {"method", "workspace/didChangeWatchedFiles"},
                               {"registerOptions", {{"watchers", watchers}}}};
    // The handler does not wait for the answer. A refusal is logged and nothing else changes.
    connection_.request("client/registerCapability", Json{{"registrations", Json::array({registration})}},
                        [this](const jsonrpc::Response& response) {
                            if (response.error) {
                                log(kWarning, fmt::format("The client did not watch the configuration files: {}",
                                                          response.error->dump()));
                            }
                        });
}

void Server::did_change_workspace_folders(const Json& params) {
    const Json& event = params.at("event");
    // Removals are handled before additions, so a folder named in both lists ends up present.
    for (const Json& removed : event.value("removed", Json::array())) {
        const std::string uri = removed.at("uri");
        std::erase_if(folders_, [&](const Folder& folder) { return folder.uri == uri; });
    }
    for (const Json& added : event.value("added", Json::array())) {
        const std::string uri = added.at("uri");
        if (std::optional<std::string> path = path_of_file_uri(uri)) folders_.push_back(Folder{uri, *path});
    }
    // The folders decide the path the rules see for an open document (and
    // where an unsaved one lives): the documents whose place moved are
    // checked again, and a pulling client asks again.
    bool moved = false;
    for (auto& [uri, document] : documents_) {
        // The placement is worked out from the URI and the new folder list, for each open
        // document. Unsaved buffers can move as well, since they live in the first folder.
        Placement placement = placement_of(uri);
        if (!document->move_to(std::move(placement.path), std::move(placement.absolute),
                               std::move(placement.directory))) {
            continue;
        }
        moved = true;
        mark_dirty(uri);
    }
    // A pulling client would not ask again on its own after a move, as its text did not change.
    // The move did raise the document's revision, so the result id it holds no longer matches.
    if (moved && pull_model_ && refresh_support_) {
        connection_.request("workspace/diagnostic/refresh", nullptr, [](const jsonrpc::Response&) {});
    }
}

void Server::mark_dirty(const std::string& uri) {
    dirty_.push(uri);
}

// ---------------------------------------------------------------- documents

Document* Server::find_document(const Json& text_document) {
    // A missing "uri" throws, while a URI that is not open gives null, which callers treat as an
    // ordinary case.
    const auto it = documents_.find(text_document.at("uri").get<std::string>());
    return it == documents_.end() ? nullptr : it->second.get();
}

std::string Server::shown_path(const std::string& absolute) const {
    const Folder* best = nullptr;
    for (const Folder& folder : folders_) {
        // The slash test keeps the folder "/w" from claiming "/work/a.py". The root folder needs
        // its own case, because its path already ends in the slash.
        const bool inside = folder.path == "/" ? absolute.size() > 1
                                               : absolute.size() > folder.path.size() + 1 &&
                                                     absolute.starts_with(folder.path) &&
                                                     absolute[folder.path.size()] == '/';
        // With nested folders the longest path wins: for "/w" and "/w/lib", the file "/w/lib/a.py"
        // is shown as "a.py", not as "lib/a.py".
        if (inside && (best == nullptr || folder.path.size() > best->path.size())) best = &folder;
    }
    if (best == nullptr) return absolute;
    return absolute.substr(best->path == "/" ? 1 : best->path.size() + 1);
}

Server::Placement Server::placement_of(const std::string& uri) const {
    Placement placement;
    if (std::optional<std::string> absolute = path_of_file_uri(uri)) {
        // The directory and the shown path are taken from the absolute path first, because the
        // last step moves it away.
        placement.directory = parent_of(*absolute);
        placement.path = shown_path(*absolute);
        placement.absolute = std::move(*absolute);
        return placement;
    }
    // An unsaved buffer: checked as a file of its name in the first
    // workspace folder.
    placement.directory = folders_.empty() ? working_directory_ : folders_.front().path;
    // The part after the scheme serves as the name: "untitled:Untitled-1" gives "Untitled-1". When
    // there is no colon, npos + 1 wraps to 0 and the whole string is used.
    placement.path = last_component(uri.substr(uri.find(':') + 1));
    if (placement.path.empty()) placement.path = "untitled.py";
    placement.absolute = placement.directory + "/" + placement.path;
    return placement;
}

void Server::did_open(const Json& params) {
    const Json& item = params.at("textDocument");
    std::string uri = item.at("uri");
    const std::string language_id = item.value("languageId", "");
    std::string text = item.at("text");
    const std::int64_t version = item.value("version", std::int64_t{0});

    Placement placement = placement_of(uri);
    // Either sign of Python is enough, the client's language id or the file's extension. Other
    // documents are remembered by URI, so that their later changes are passed over without a
    // warning.
    if (language_id != "python" && !ends_with_extension(placement.absolute, language_.extensions)) {
        ignored_.insert(uri);
        return;
    }
    ignored_.erase(uri);
    // The URI is copied into the document, not moved, because it is still needed as the key and
    // for the queue below.
    auto document = std::make_unique<Document>(language_, uri, std::move(placement.path), std::move(placement.absolute),
                                               std::move(placement.directory), std::move(text), version);
    // Opening a URI that is already open replaces the old document, and its cached results go with
    // it.
    documents_[uri] = std::move(document);
    mark_dirty(uri);
}

void Server::did_change(const Json& params) {
    const Json& item = params.at("textDocument");
    Document* document = find_document(item);
    if (document == nullptr) {
        const std::string uri = item.at("uri");
        if (!ignored_.contains(uri)) log(kWarning, fmt::format("A change to a document that is not open: {}", uri));
        return;
    }
    // The order counts: the range of a change refers to the text as the changes before it have
    // left it, so they can be neither reordered nor resolved ahead of time.
    for (const Json& change : params.at("contentChanges")) {
        std::optional<Range> range;
        if (change.contains("range")) {
            const Json& value = change["range"];
            range = Range{position_from_json(value.at("start")), position_from_json(value.at("end"))};
        }
        // A clamped range is still applied; the return value just leads to the warning. The usual
        // cause is a client and server whose copies of the text differ.
        if (!document->apply_change(range, change.at("text").get_ref<const std::string&>(), encoding_)) {
            log(kWarning, fmt::format("A change to {} reached past the document's end; it was applied at the end",
                                      document->uri()));
        }
    }
    // The version is set after the edits and may be absent. Staleness does not depend on it, since
    // apply_change raises the document's own edit counter.
    if (item.contains("version") && item["version"].is_number_integer()) document->set_version(item["version"]);
    mark_dirty(document->uri());
}

void Server::did_save(const Json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    // This covers configuration files edited in the client itself, including clients that do not
    // report watched files.
    if (const std::optional<std::string> path = path_of_file_uri(uri); path && is_config_name(*path)) {
        reload_configurations();
    }
}

void Server::did_close(const Json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    ignored_.erase(uri);
    dirty_.erase(uri);
    const auto found = documents_.find(uri);
    if (found == documents_.end()) return;
    // The size has to be read before the erase, which destroys the document that `found` refers
    // to.
    const bool large = found->second->text().size() >= kLargeDocument;
    documents_.erase(found);
    // The storage of a large document goes back to the system now, not
    // when the allocator next finds it convenient. (A trim walks the whole
    // heap: after every small document it made closing many of them take
    // time growing with the square of their number.)
    if (large) ::malloc_trim(0);
    if (!pull_model_) {
        // Published diagnostics stay with the client until they are replaced, so an empty list is
        // sent to clear them.
        connection_.notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", Json::array()}});
    }
}

// ---------------------------------------------------------------- configuration

const Config& Server::config_for(const std::string& directory) {
    const auto found = configs_.find(directory);
    if (found != configs_.end()) return found->second.config;
    // The entry is created before the search, so a failure is cached too: the error is shown once,
    // and later calls get the entry's default configuration without searching again.
    ConfigEntry& entry = configs_[directory];
    Expected<Config> config = Config::discover(directory);
    if (config) {
        entry.config = std::move(*config);
        entry.loaded = true;
    } else {
        entry.error = config.error().message();
        show_error(entry.error);
    }
    return entry.config;
}

void Server::reload_configurations() {
    // Just the directories looked up so far are read again; others are searched when a document
    // first needs them. A changed error message is shown afresh, and an unchanged one stays quiet.
    for (auto& [directory, entry] : configs_) {
        Expected<Config> config = Config::discover(directory);
        if (config) {
            entry.config = std::move(*config);
            entry.loaded = true;
            entry.error.clear();
        } else if (config.error().message() != entry.error) {
            // Shown once; the settings last read stay in force.
            entry.error = config.error().message();
            show_error(entry.error);
        }
    }
    // Raised even if no setting changed: results cached in the documents carry the older number
    // and are worked out again when next needed. The context is told to forget in the same step,
    // so it does not go on with what it kept from the old configuration.
    ++generation_;
    context_->forget_configuration();
    for (auto& [uri, document] : documents_) mark_dirty(uri);
    if (pull_model_ && refresh_support_) {
        connection_.request("workspace/diagnostic/refresh", nullptr, [](const jsonrpc::Response&) {});
    }
}

void Server::did_change_watched_files(const Json& params) {
    const Json& changes = params.at("changes");
    const bool relevant = std::any_of(changes.begin(), changes.end(), [](const Json& change) {
        const std::optional<std::string> path = path_of_file_uri(change.at("uri").get<std::string>());
        return path && is_config_name(*path);
    });
    if (relevant) reload_configurations();
}

bool Server::is_excluded(const Document& document, const Config& config) const {
    // Patterns are tested against the absolute path, so the outcome does not depend on which
    // workspace folders are open.
    return std::any_of(config.exclude_patterns.begin(), config.exclude_patterns.end(),
                       [&](const PathPattern& pattern) { return pattern.matches(document.absolute_path()); });
}

// ---------------------------------------------------------------- diagnostics

const Document::Analysis& Server::analyse(Document& document) {
    const Config& config = config_for(document.directory());
    try {
        return document.analyse(config, generation_, *context_);
    } catch (const std::bad_alloc&) {
        // One document too big for the memory there is costs its own
        // diagnostics, not the server: it is reported as not checked until
        // its text changes.
        recover_memory();
        log(kError, fmt::format("failed to check {}: out of memory", document.uri()));
        // The failure is stored as the analysis for this text and generation, so later requests
        // get it from the cache and do not run out of memory again.
        return document.fail_analysis(generation_, "failed to check the document: out of memory");
    }
}

void Server::recover_memory() {
    // The context is replaced as a whole, which frees the buffers the old one had grown.
    // References to the old context die here, so callers pass `*context_` anew for each check.
    context_ = std::make_unique<LintContext>(language_);
    ::malloc_trim(0);
}

Json Server::range_json(const Document& document, std::size_t start, std::size_t end) const {
    // An end that lies before the start is raised to it, so the client gets an empty range and not
    // a reversed one.
    return Json{{"start", position_json(position_of(document.text(), document.lines(), start, encoding_))},
                {"end", position_json(position_of(document.text(), document.lines(), std::max(start, end), encoding_))}};
}

Json Server::finding_range(const Document& document, const Violation& finding) const {
    const std::size_t start = offset_of_line_column(document.text(), document.lines(), finding.line, finding.column);
    // An end line of 0 stands for "no end known", and the range is then empty at the start.
    // reach_of reads the same case as the whole line, so what is drawn and what reacts to the
    // cursor can differ.
    const std::size_t end = finding.end_line == 0 ? start
                                                  : offset_of_line_column(document.text(), document.lines(),
                                                                          finding.end_line, finding.end_column);
    return range_json(document, start, end);
}

std::pair<Position, Position> Server::reach_of(const Document& document, const Violation& finding) const {
    const std::size_t start = offset_of_line_column(document.text(), document.lines(), finding.line, finding.column);
    const Position from = position_of(document.text(), document.lines(), start, encoding_);
    const std::size_t end = finding.end_line == 0 ? start
                                                  : offset_of_line_column(document.text(), document.lines(),
                                                                          finding.end_line, finding.end_column);
    // Without a known end, or with an empty range (a place where a line is
    // missing), the finding stands for its whole line.
    if (end <= start) return {Position{from.line, 0}, Position{from.line, SIZE_MAX}};
    // This end is a measured character, whereas the whole-line case above uses SIZE_MAX; hover
    // relies on that value to tell the two apart.
    return {from, position_of(document.text(), document.lines(), end, encoding_)};
}

bool Server::may_reach(const Document& document, const Violation& finding, std::size_t first_line,
                       std::size_t last_line) const {
    // The lines of kel's 1-based positions, a line past the last being the
    // last: what reach_of can give, found without looking at the text.
    const std::size_t last = document.lines().line_count() - 1;
    const std::size_t start_line = static_cast<std::size_t>(finding.line);
    // An end line of 0 loses to the start line here, so a finding without an end covers just its
    // first line.
    const std::size_t end_line = std::max(start_line, static_cast<std::size_t>(finding.end_line));
    const std::size_t low = std::min(start_line == 0 ? 0 : start_line - 1, last);
    const std::size_t high = std::min(end_line == 0 ? 0 : end_line - 1, last);
    return low <= last_line && high >= first_line;
}

Json Server::diagnostic_of(const Document& document, const Violation& finding) const {
    return Json{{"range", finding_range(document, finding)},
                {"severity", kWarning},
                {"source", "kel"},
                {"code", finding.code},
                {"message", finding_message(finding, rule_of(language_, finding.code))}};
}

Json Server::diagnostics_of(Document& document, const Document::Analysis& analysis) const {
    Json diagnostics = Json::array();
    // A syntax error stands alone: it is given as a single diagnostic without a code, and the
    // findings are not listed beside it.
    if (const std::optional<SourceError>& error = analysis.outcome.syntax_error) {
        diagnostics.push_back(Json{{"range", range_json(document, error->start, error->end)},
                                   {"severity", kError},
                                   {"source", "kel"},
                                   {"message", error->message}});
        return diagnostics;
    }
    for (const Violation& finding : analysis.outcome.findings) diagnostics.push_back(diagnostic_of(document, finding));
    return diagnostics;
}

void Server::publish(Document& document) {
    const Config& config = config_for(document.directory());
    // Each diagnostic is written as soon as it is made, so that a document
    // with many findings is never held as one JSON document (a diagnostic
    // in the library's form weighs a few times its text). The parameters
    // come out as the library writes an object: keys in order, the values
    // written by the library.
    const auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    std::string params = "{\"diagnostics\":[";
    bool first = true;
    const auto add = [&](const Json& diagnostic) {
        if (!first) params += ',';
        first = false;
        params += dump(diagnostic);
    };
    // An excluded document still goes out with an empty list, which clears diagnostics published
    // before it was excluded.
    if (!is_excluded(document, config)) {
        const Document::Analysis& analysis = analyse(document);
        if (analysis.outcome.syntax_error) {
            add(diagnostics_of(document, analysis).front());
        } else {
            for (const Violation& finding : analysis.outcome.findings) add(diagnostic_of(document, finding));
        }
    }
    params += "],\"uri\":";
    params += dump(Json(document.uri()));
    params += ",\"version\":";
    // The version tells the client which text the ranges belong to, so it has to be the version of
    // the text just analysed.
    params += dump(Json(document.version()));
    params += '}';
    connection_.notify_written("textDocument/publishDiagnostics", params);
}

// Publishes the documents changed since their last diagnostics, leaving
// them for later as soon as more input waits: a burst of changes is
// checked once, and never is a version older than the latest reported.
void Server::idle() {
    if (pull_model_) {
        // A pulling client asks for itself, so the queue is emptied to keep it from growing with
        // each edit.
        dirty_.clear();
        return;
    }
    while (!dirty_.empty()) {
        // Returning here leaves the document at the front of the queue, and the next idle call
        // takes it up again.
        if (connection_.has_pending_input()) return;
        const auto it = documents_.find(dirty_.front());
        // A queued URI whose document is no longer open has nothing to publish and is skipped.
        if (it == documents_.end()) {
            dirty_.pop();
            continue;
        }
        try {
            // The check is run on its own before publishing so that input can be looked for in
            // between. The result is cached in the document: publish finds it there, and if the
            // function returns early the work is kept until the document or configuration changes.
            analyse(*it->second);
            if (connection_.has_pending_input()) return;
            publish(*it->second);
        } catch (const std::exception& error) {
            // The diagnostics could not be made (too many for the memory
            // there is, say): said once, and the other documents go on.
            recover_memory();
            log(kError, fmt::format("failed to publish the diagnostics of {}: {}", it->first, error.what()));
        }
        // Reached after a failure as well, so one document that cannot be published does not hold
        // up the queue or get retried without end.
        dirty_.pop();
    }
}

Json Server::pull_diagnostics(const Json& params, jsonrpc::Request& request) {
    Document* document = find_document(params.at("textDocument"));
    if (document == nullptr) return Json{{"kind", "full"}, {"items", Json::array()}};
    if (request.cancelled()) throw Error(code::request_cancelled, "The request was cancelled");
    // The id joins both things a result depends on: revision 7 under generation 2 gives "7-2", and
    // an edit, a move or a reload changes it.
    const std::string result_id = fmt::format("{}-{}", document->revision(), generation_);
    // Compared before the configuration and the check are touched, so a client that is up to date
    // gets its answer at almost no cost.
    if (params.value("previousResultId", "") == result_id) return Json{{"kind", "unchanged"}, {"resultId", result_id}};
    const Config& config = config_for(document->directory());
    Json items = Json::array();
    if (!is_excluded(*document, config)) items = diagnostics_of(*document, analyse(*document));
    return Json{{"kind", "full"}, {"resultId", result_id}, {"items", std::move(items)}};
}

// ---------------------------------------------------------------- code actions and hover

Json Server::text_edit(const Document& document, std::size_t start, std::size_t end,
                       const std::string& replacement) const {
    return Json{{"range", range_json(document, start, end)}, {"newText", replacement}};
}

Json Server::workspace_edit(const Document& document, const Json& edits) const {
    return Json{{"changes", {{document.uri(), edits}}}};
}

Json Server::code_actions(const Json& params) {
    Document* document = find_document(params.at("textDocument"));
    if (document == nullptr) return Json::array();
    const Json& range = params.at("range");
    const Position from = position_from_json(range.at("start"));
    const Position to = position_from_json(range.at("end"));
    const Json only = params.value("/context/only"_json_pointer, Json());
    const Config& config = config_for(document->directory());
    if (is_excluded(*document, config)) return Json::array();
    const Document::Analysis& analysis = analyse(*document);
    // Without a syntax tree there are no findings to act on, so no action is offered.
    if (analysis.outcome.syntax_error) return Json::array();
    const std::string& text = document->text();

    Json actions = Json::array();
    if (wanted(only, "quickfix")) {
        // Made for the first finding in the range: a range that holds
        // none costs no split of the text.
        std::optional<LineSilencer> silencer;
        for (const Violation& finding : analysis.outcome.findings) {
            // The line test is cheap and drops most findings of a long list before reach_of has to
            // measure characters in the text.
            if (!may_reach(*document, finding, from.line, to.line)) continue;
            const auto [start, end] = reach_of(*document, finding);
            // A bare cursor is an empty range, with `from` equal to `to`. Since `before` is
            // strict, a cursor at either edge of a finding still gets its actions.
            if (before(to, start) || before(end, from)) continue;
            if (!silencer) silencer.emplace(text);
            const Json diagnostic = diagnostic_of(*document, finding);
            const RuleInfo* rule = rule_of(language_, finding.code);
            if (rule != nullptr && rule->fixable) {
                Json edits = Json::array();
                // Edits carried by the finding are sent as they are. Otherwise the language fixes
                // the whole text for this one finding, and minimal_edit cuts the result down to
                // the bytes that differ.
                if (!finding.edits.empty()) {
                    for (const TextEdit& edit : finding.edits) {
                        edits.push_back(text_edit(*document, edit.start, edit.end, edit.replacement));
                    }
                } else if (const std::optional<std::string> fixed = language_.fix(text, Violations{finding})) {
                    if (const std::optional<ByteEdit> edit = minimal_edit(text, *fixed)) {
                        edits.push_back(text_edit(*document, edit->start, edit->end, edit->replacement));
                    }
                }
                // A rule marked fixable may still yield no edit for this place; an action that
                // does nothing is then not offered.
                if (!edits.empty()) {
                    actions.push_back(Json{{"title", fmt::format("Fix {}: {}", finding.code, finding.message)},
                                           {"kind", "quickfix"},
                                           {"diagnostics", Json::array({diagnostic})},
                                           {"isPreferred", true},
                                           {"edit", workspace_edit(*document, edits)}});
                }
            }
            // Offered whether or not the rule can fix itself. The finding's line is 1-based, as
            // the silencer expects, and nothing comes back where a comment cannot be placed.
            if (const std::optional<ByteEdit> edit = silencer->edit(finding.line, finding.code)) {
                actions.push_back(
                    Json{{"title", fmt::format("Silence {} on this line", finding.code)},
                         {"kind", "quickfix"},
                         {"diagnostics", Json::array({diagnostic})},
                         {"edit", workspace_edit(*document, Json::array({text_edit(*document, edit->start, edit->end,
                                                                                     edit->replacement)}))}});
            }
        }
    }
    // Nothing to fix without a finding of a fixable rule: the fix is not
    // run then (code actions come with every move of the cursor).
    if (wanted(only, kFixAllKind) && count_fixable(language_, analysis.outcome.findings) > 0) {
        // A pointer is used because a reference could not be declared before the try block and
        // bound within it.
        const FixOutcome* fixed_outcome = nullptr;
        try {
            fixed_outcome = &document->fix(config, generation_, *context_);
        } catch (const std::bad_alloc&) {
            recover_memory();
            // Unlike a failed check, this is not cached: memory is given back and the exception
            // leaves the handler, so no actions are returned, not even those already collected.
            throw;
        }
        const FixOutcome& fixed = *fixed_outcome;
        if (fixed.status == FixOutcome::Status::Fixed) {
            // The fixed text is compared with the current one and sent as a single edit from the
            // first difference to the last, however many findings it settles.
            if (const std::optional<ByteEdit> edit = minimal_edit(text, fixed.text)) {
                actions.push_back(Json{
                    {"title", "Fix all kel findings"},
                    {"kind", kFixAllKind},
                    {"edit", workspace_edit(*document, Json::array({text_edit(*document, edit->start, edit->end,
                                                                                edit->replacement)}))}});
            }
        }
    }
    return actions;
}

Json Server::hover(const Json& params) {
    Document* document = find_document(params.at("textDocument"));
    if (document == nullptr) return nullptr;
    const Position at = position_from_json(params.at("position"));
    const Config& config = config_for(document->directory());
    if (is_excluded(*document, config)) return nullptr;
    const Document::Analysis& analysis = analyse(*document);
    std::vector<std::string_view> codes;
    Json range;
    for (const Violation& finding : analysis.outcome.findings) {
        if (!may_reach(*document, finding, at.line, at.line)) continue;
        const auto [start, end] = reach_of(*document, finding);
        if (before(at, start) || before(end, at)) continue;
        // Several findings of one rule at the same place add its page once, in the order the codes
        // were first met.
        if (std::find(codes.begin(), codes.end(), finding.code) == codes.end()) codes.push_back(finding.code);
        // A whole-line reach has no measured end, so it gives the hover no range; the first
        // finding with a real extent does.
        const bool whole_line = end.character == SIZE_MAX;
        if (range.is_null() && !whole_line) range = finding_range(*document, finding);
    }
    std::string pages;
    for (const std::string_view code : codes) {
        const RuleInfo* rule = rule_of(language_, code);
        // Rules without documentation are skipped before the separator is written, so no empty
        // section appears between pages.
        if (rule == nullptr || rule->doc.empty()) continue;
        if (!pages.empty()) pages += "\n---\n\n";
        pages += rule->doc;
    }
    // Null is the protocol's answer for "nothing to show here". The range is optional and is added
    // when one was found.
    if (pages.empty()) return nullptr;
    Json result = {{"contents", {{"kind", "markdown"}, {"value", pages}}}};
    if (!range.is_null()) result["range"] = range;
    return result;
}

// ---------------------------------------------------------------- messages to the client

void Server::log(int type, std::string_view message) {
    connection_.notify("window/logMessage", Json{{"type", type}, {"message", message}});
}

void Server::show_error(std::string_view message) {
    connection_.notify("window/showMessage",
                       Json{{"type", kError}, {"message", fmt::format("kel: the configuration cannot be used: {}", message)}});
}

// ---------------------------------------------------------------- entry

int serve_stdio(const Language& language) {
    // A client that goes away must not end the process with a signal.
    ::signal(SIGPIPE, SIG_IGN);
    // A long-lived process that sees one large document now and then: the
    // allocator's thresholds stay where they are set here instead of
    // growing after the first large block is freed, so that the storage of
    // a closed document goes back to the system (blocks of 4 MiB and more
    // are mapped on their own, free space above 1 MiB is given back).
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
    // The buffer is sized for the longest path the platform names, then cut at the terminator that
    // getcwd wrote. If the call fails, "/" takes its place, so the server still has an absolute
    // directory for unsaved buffers.
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) cwd = "/";
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    // Standard output carries the framed protocol, so anything else printed to it would break the
    // stream for the client; messages for people go through `log` or `show_error`.
    jsonrpc::FdOutput output(STDOUT_FILENO);
    // The output is declared before the server that writes to it, so it is destroyed after it.
    Server server(language, output, cwd);
    // Blocks while messages are served; the handler for "exit" is what stops the connection, and
    // the exit status is read after that.
    server.connection().serve(STDIN_FILENO);
    return server.exit_status();
}

} // namespace kel::lsp
