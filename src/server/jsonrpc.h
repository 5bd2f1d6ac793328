// JSON-RPC 2.0 over a byte stream: framing, message checks, dispatch to
// handlers, cancellation and one serialised writer. Knows nothing of the
// protocols built on it; the language server and the tool server each
// register their methods on a Connection.
//
//   jsonrpc::Connection connection({.framing = jsonrpc::Framing::content_length,
//                                   .cancel_method = "$/cancelRequest"},
//                                  output);
//   connection.on_request("initialize", [](const Json& params, jsonrpc::Request& request) { ... });
//   connection.serve(STDIN_FILENO);
//
// Handlers run one at a time on the thread that called `serve`, in the
// order the messages came, so the state they share needs no lock. A second
// thread reads the input meanwhile: it answers what cannot be parsed at
// once and marks requests cancelled while they wait or run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kel::jsonrpc {

using Json = nlohmann::json;

// The error codes of JSON-RPC 2.0, and those the language server protocol
// adds in the range JSON-RPC leaves to implementations.
namespace code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_failed = -32803;
inline constexpr int request_cancelled = -32800;
inline constexpr int content_modified = -32801;
} // namespace code

// What a request handler throws to answer with an error response.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message, Json data = nullptr)
        : std::runtime_error(message), code_(code), data_(std::move(data)) {}
    int code() const { return code_; }
    const Json& data() const { return data_; }

private:
    int code_;
    Json data_;
};

enum class Framing {
    content_length, // "Content-Length: N\r\n\r\n" then N bytes (the language server protocol)
    line,           // one message per line, ended by "\n" (the tool server's stdio transport)
};

// The largest message body either framing accepts.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
// The longest header block of the content-length framing.
inline constexpr std::size_t kMaxHeaderBytes = 8192;
// The deepest nesting of arrays and objects a message may hold. Copying
// and writing a value recurse once a level, so a deeper one could use up
// the stack of the thread that handles it; no protocol message comes near.
inline constexpr std::size_t kMaxNesting = 1000;

// Splits a byte stream into message bodies. Fed in pieces of any size; a
// frame it cannot read is reported as a problem and skipped, and reading
// goes on with the next frame it finds.
class FrameDecoder {
public:
    struct Frame {
        bool ok = true;
        std::string text; // the body when ok, else what was wrong
    };

    explicit FrameDecoder(Framing framing, std::size_t max_body = kMaxBodyBytes)
        : framing_(framing), max_body_(max_body) {}

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next body or problem, or nothing until more bytes come.
    std::optional<Frame> next();
    // Whether bytes of an unfinished frame are held (input that ends now
    // ends inside a message).
    bool holds_partial() const;

private:
    std::optional<Frame> next_content_length();
    std::optional<Frame> next_line();
    std::optional<Frame> read_header_block();
    bool resync();
    void compact();

    enum class State { header, body, resync, skip_line };
    Framing framing_;
    std::size_t max_body_;
    State state_ = State::header;
    std::string buffer_;
    std::size_t pos_ = 0;
    // With line framing: the bytes from pos_ up to here hold no line
    // break, so that a long line arriving in many pieces is searched once,
    // not again from its start with every piece.
    std::size_t searched_ = 0;
    std::size_t body_length_ = 0;
};

// The bytes that carry `body` in `framing`. A body sent with the line
// framing must hold no line feed (a serialised JSON value holds none).
std::string encode_frame(Framing framing, std::string_view body);

// Where the bytes of the connection go. `write` is called under the
// connection's writer lock, one whole frame at a time.
class Output {
public:
    virtual ~Output() = default;
    // False when the bytes could not be written (the reader went away).
    virtual bool write(std::string_view bytes) = 0;
};

// Writes to a file descriptor, retrying short writes.
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool write(std::string_view bytes) override;

private:
    int fd_;
};

// The request being handled, for its handler.
class Request {
public:
    Request(Json id, const std::atomic<bool>* cancelled) : id_(std::move(id)), cancelled_(cancelled) {}
    const Json& id() const { return id_; }
    // True once the client has cancelled this request.
    bool cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed); }
    // Leaves the answer for later: what the handler returns is dropped, and
    // the request stays open (and cancellable) until Connection::respond or
    // Connection::respond_error answers it by its id.
    void defer() { deferred_ = true; }
    bool deferred() const { return deferred_; }

private:
    Json id_;
    const std::atomic<bool>* cancelled_;
    bool deferred_ = false;
};

// The answer to a request this side sent: a result, or an error object.
struct Response {
    std::optional<Json> result;
    std::optional<Json> error;
};

struct Options {
    Framing framing = Framing::content_length;
    // The notification by which the client cancels a request, and the
    // field of its params that holds the request's id ("$/cancelRequest"
    // and "id" in the language server protocol). Empty: no cancellation.
    std::string cancel_method;
    std::string cancel_id_field = "id";
    // Whether a request cancelled before its handler ran is answered with
    // a request_cancelled error (true) or not answered at all.
    bool answer_cancelled = true;
    // Whether an array of messages is taken as a batch.
    bool batches = true;
};

class Connection {
public:
    using RequestHandler = std::function<Json(const Json& params, Request& request)>;
    using NotificationHandler = std::function<void(const Json& params)>;
    using ResponseHandler = std::function<void(const Response& response)>;
    using LogHandler = std::function<void(std::string_view message)>;

    Connection(Options options, Output& output);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // `params` is the message's params, or null when it has none. A
    // request handler returns the result, or throws Error; a JSON type or
    // key error (from reading params) answers invalid_params, any other
    // exception internal_error.
    void on_request(std::string method, RequestHandler handler);
    void on_notification(std::string method, NotificationHandler handler);
    // Called each time the handlers have caught up with the input; may
    // look at `has_pending_input` to leave work for the next time.
    void on_idle(std::function<void()> handler);
    // Told what the connection could not answer: a frame it could not read,
    // a notification whose handler failed, a response nobody waited for.
    // Called from the reading thread too: it may send, nothing more.
    void on_log(LogHandler handler);

    // Reads `input_fd` until its end or `stop`, handling each message.
    // Returns true when stopped, false when the input ended.
    bool serve(int input_fd);
    // Makes `serve` return after the message being handled. Callable from
    // a handler.
    void stop();

    void notify(std::string_view method, Json params);
    // The same with `params` already written as JSON text (an object).
    void notify_written(std::string_view method, std::string_view params);
    // Sends a request; `handler` is called with its response, on the
    // handling thread.
    void request(std::string_view method, Json params, ResponseHandler handler);

    // Answers a request whose handler deferred it; on the handling thread.
    // A request the client cancelled meanwhile gets the answer that
    // Options::answer_cancelled gives a cancelled request.
    void respond(const Json& id, Json result);
    void respond_error(const Json& id, int code, const std::string& message, Json data = nullptr);
    // Whether the client has cancelled the open request with this id.
    bool is_cancelled(const Json& id) const;

    // Whether messages are waiting to be handled.
    bool has_pending_input() const;

    // Handles one body as if it had just been read, and everything it
    // queued, before returning (for callers that read input themselves).
    void receive(std::string_view body);

private:
    struct Incoming {
        Json message;
        bool batch = false;
        bool end = false; // the input ended here
    };
    struct InFlight {
        std::atomic<bool> cancelled{false};
        int count = 0; // requests waiting or running under this id
    };

    // Parses one body: answers it at once when it is no message, takes a
    // cancellation, else adds it to `out` for the handlers.
    void intake(std::string_view body, std::vector<Incoming>& out);
    void intake_problem(std::string_view problem);
    // Marks a waiting or running request cancelled; true for the cancel
    // notification itself, which then goes no further.
    bool take_cancel(const Json& message);
    void mark_in_flight(const Incoming& incoming);
    void enqueue(std::vector<Incoming>& incoming);
    // Handles one queued message; returns its response, or null for none.
    Json dispatch(const Json& message);
    Json dispatch_request(const Json& message);
    void dispatch_notification(const Json& message);
    void dispatch_response(const Json& message);
    void handle(Incoming& incoming);
    void finish(const std::string& key);
    // Closes a deferred request: false when it was cancelled and is to go
    // unanswered.
    bool close_deferred(const Json& id);
    void read_input(int input_fd);
    void send(const Json& message);
    void log(std::string_view message);
    static std::string id_key(const Json& id);

    Options options_;
    Output& output_;
    std::mutex write_mutex_;

    std::unordered_map<std::string, RequestHandler> request_handlers_;
    std::unordered_map<std::string, NotificationHandler> notification_handlers_;
    std::function<void()> idle_handler_;
    LogHandler log_handler_;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<Incoming> queue_;
    std::map<std::string, InFlight> in_flight_; // by id_key; guarded by queue_mutex_
    std::atomic<bool> stopping_{false};

    std::mutex pending_mutex_;
    std::int64_t next_id_ = 1;
    std::unordered_map<std::string, ResponseHandler> pending_responses_;

    int wake_pipe_[2] = {-1, -1};
};

// Whether the arrays and objects of a JSON text nest deeper than `limit`
// (brackets inside strings do not count). The text need not be valid.
bool nests_deeper_than(std::string_view text, std::size_t limit);

// Checks that `message` is a JSON-RPC 2.0 message; the problem, or empty.
std::string message_problem(const Json& message);

} // namespace kel::jsonrpc
