// `kel server`: the language server. Maps the protocol's messages onto
// open documents and the lint facade; the JSON-RPC layer moves the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/language.h"
#include "server/jsonrpc.h"
#include "server/lsp/document.h"
#include "server/lsp/positions.h"
#include "server/lsp/uri_queue.h"

namespace kel::lsp {

using jsonrpc::Json;

class Server {
public:
    Server(const Language& language, jsonrpc::Output& output, std::string working_directory);

    jsonrpc::Connection& connection() { return connection_; }
    // 0 after shutdown and exit, 1 when the input ended or exit came first.
    int exit_status() const { return shutdown_ ? 0 : 1; }

private:
    struct Folder {
        std::string uri;
        std::string path; // absolute, without a trailing "/"
    };
    // The configuration found from one directory: the last that could be
    // read, and the error of the last attempt that failed.
    struct ConfigEntry {
        Config config;
        bool loaded = false;
        std::string error;
    };

    void register_handlers();
    template <class Handler>
    void request(const std::string& method, Handler handler);
    template <class Handler>
    void notification(const std::string& method, Handler handler);

    Json initialize(const Json& params);
    void initialized();
    void did_open(const Json& params);
    void did_change(const Json& params);
    void did_save(const Json& params);
    void did_close(const Json& params);
    void did_change_watched_files(const Json& params);
    void did_change_workspace_folders(const Json& params);
    Json pull_diagnostics(const Json& params, jsonrpc::Request& request);
    Json code_actions(const Json& params);
    Json hover(const Json& params);
    void idle();

    Document* find_document(const Json& text_document);
    // The document's findings now (checked again when stale).
    const Document::Analysis& analyse(Document& document);
    // Gives back what a check that ran out of memory left behind.
    void recover_memory();
    const Config& config_for(const std::string& directory);
    void reload_configurations();
    bool is_excluded(const Document& document, const Config& config) const;
    void publish(Document& document);
    Json diagnostics_of(Document& document, const Document::Analysis& analysis) const;
    Json diagnostic_of(const Document& document, const Violation& finding) const;
    Json range_json(const Document& document, std::size_t start, std::size_t end) const;
    Json finding_range(const Document& document, const Violation& finding) const;
    // Where a code action or a hover finds the finding: its range, or its
    // whole line when the range is empty or its end not known.
    std::pair<Position, Position> reach_of(const Document& document, const Violation& finding) const;
    // False when the finding's reach surely lies outside the lines
    // [first_line, last_line]: a cheap test before reach_of.
    bool may_reach(const Document& document, const Violation& finding, std::size_t first_line,
                   std::size_t last_line) const;
    Json workspace_edit(const Document& document, const Json& edits) const;
    Json text_edit(const Document& document, std::size_t start, std::size_t end, const std::string& replacement) const;

    // Where the document of `uri` is checked: the path the rules see, the
    // absolute path and the directory its configuration is found from.
    struct Placement {
        std::string path;
        std::string absolute;
        std::string directory;
    };
    Placement placement_of(const std::string& uri) const;
    // Queues the document for new diagnostics, once.
    void mark_dirty(const std::string& uri);
    // The path the rules see for an absolute path: relative to the deepest
    // workspace folder holding it, else the absolute path itself.
    std::string shown_path(const std::string& absolute) const;
    void log(int type, std::string_view message);
    void show_error(std::string_view message);

    const Language& language_;
    jsonrpc::Connection connection_;
    std::string working_directory_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool pull_model_ = false;
    bool refresh_support_ = false;
    bool watch_registration_ = false;
    std::string trace_ = "off";
    std::vector<Folder> folders_;

    std::unordered_map<std::string, std::unique_ptr<Document>> documents_;
    // Open documents that are not Python: their changes are not errors.
    std::unordered_set<std::string> ignored_;
    // Documents changed since their diagnostics were last published, in
    // the order they changed.
    UriQueue dirty_;

    // The check buffers of every document: one caller's, as a run's are.
    // Made anew after a check that ran out of memory.
    std::unique_ptr<LintContext> context_;
    std::map<std::string, ConfigEntry> configs_; // by directory
    std::uint64_t generation_ = 1;               // bumped when configurations are read again
};

// Serves standard input and output until `exit` or the input's end;
// returns the exit status.
int serve_stdio(const Language& language);

} // namespace kel::lsp
