/*
 * Speaks JSON-RPC 2.0 over a byte stream, from raw bytes to handler calls and back. Under serve, a
 * reader thread cuts the input into frames, parses and checks them and queues them, while the
 * calling thread takes them from the queue, runs the handlers and sends the answers. Cancellations
 * are acted on at reading time, so they reach requests that are still queued or running. One mutex
 * guards the queue and the in-flight table, a second the handlers awaiting responses, a third the
 * output. The handler maps are read without a lock, so handlers must be registered before messages
 * are served.
 */
#include "server/jsonrpc.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <thread>

#include <fmt/format.h>

namespace kel::jsonrpc {
namespace {

constexpr std::string_view kContentLength = "content-length";

// Folds ASCII letters only, whatever the locale: 'A' (65) plus 32 is 'a' (97). The sizes are
// compared first because std::equal reads as many characters of b as a has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// A carriage return is removed at the back only, where splitting a CRLF line at its line feed
// leaves it. The line that ends a header block thus becomes empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A character a header name may start with (an HTTP token character).
bool is_token_char(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

// Empty text counts as blank, so whoever finds a line not blank may use its last character.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; });
}

Json error_response(const Json& id, int error_code, std::string_view message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", error_code}, {"message", message}}}};
}

bool is_valid_id(const Json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// The id to answer an invalid message with: its own when it has a usable
// one, else null.
Json answer_id(const Json& message) {
    if (message.is_object()) {
        const auto it = message.find("id");
        if (it != message.end() && is_valid_id(*it)) return *it;
    }
    return nullptr;
}

bool is_request_or_notification(const Json& message) {
    return message.is_object() && message.contains("method");
}

// Presence of the id is what counts: a message with a method and a null id is a request and gets
// an answer.
bool is_request(const Json& message) { return is_request_or_notification(message) && message.contains("id"); }

// The result refers into the message, or to one shared null when there is no such member, so the
// message must outlive it.
const Json& params_of(const Json& message) {
    static const Json none;
    const auto it = message.find("params");
    return it == message.end() ? none : *it;
}

} // namespace

// ---------------------------------------------------------------- framing

std::optional<FrameDecoder::Frame> FrameDecoder::next() {
    // The frame owns a copy of its text, so the buffer may be shifted or cleared before the frame
    // is returned.
    std::optional<Frame> frame = framing_ == Framing::content_length ? next_content_length() : next_line();
    compact();
    return frame;
}

// One turn of the loop can pass from resync through header to body, so a message already held in
// full is returned without waiting for more input.
std::optional<FrameDecoder::Frame> FrameDecoder::next_content_length() {
    while (true) {
        if (state_ == State::resync && !resync()) return std::nullopt;
        if (state_ == State::header) {
            // A returned frame is a problem to report. Without one, the state tells a finished
            // block (body) from one that needs more bytes (still header).
            if (std::optional<Frame> problem = read_header_block()) return problem;
            if (state_ != State::body) return std::nullopt;
        }
        if (state_ == State::body) {
            // Nothing is consumed until the whole body is held: with a length of 42 and 30 bytes
            // there, the next call tries again. Subtracting pos_ avoids a sum that could overflow.
            if (buffer_.size() - pos_ < body_length_) return std::nullopt;
            Frame frame{true, buffer_.substr(pos_, body_length_)};
            pos_ += body_length_;
            state_ = State::header;
            return frame;
        }
    }
}

// Reads one header block from pos_ when it is complete: sets the body's
// length and the body state, or returns the problem and leaves the rest
// to resync. Nothing is consumed while the block is incomplete.
std::optional<FrameDecoder::Frame> FrameDecoder::read_header_block() {
    // Line ends between messages are tolerated.
    while (pos_ < buffer_.size() && (buffer_[pos_] == '\r' || buffer_[pos_] == '\n')) ++pos_;
    if (pos_ == buffer_.size()) return std::nullopt;
    // The resume position lies past the point where reading began, so the decoder moves on and
    // does not report the same bytes again.
    const auto fail = [this](std::size_t resume, std::string problem) {
        pos_ = resume;
        state_ = State::resync;
        return Frame{false, std::move(problem)};
    };
    std::optional<std::size_t> length;
    std::size_t line_start = pos_;
    while (true) {
        // The first character is tested before the line is complete. Input that starts with '{' is
        // therefore reported at once, without waiting for a line feed that may not come.
        if (line_start < buffer_.size() && !is_token_char(buffer_[line_start]) && buffer_[line_start] != '\r' &&
            buffer_[line_start] != '\n') {
            return fail(line_start + 1, "expected a header line such as \"Content-Length: 42\"");
        }
        const std::size_t line_end = buffer_.find('\n', line_start);
        // The limit is measured from the start of the block, so many short lines count together.
        // An unfinished block within the limit is read again from pos_ when more bytes have come.
        if (line_end == std::string::npos || line_end - pos_ > kMaxHeaderBytes) {
            if (buffer_.size() - pos_ <= kMaxHeaderBytes) return std::nullopt;
            return fail(pos_ + 1, fmt::format("a header block longer than {} bytes", kMaxHeaderBytes));
        }
        const std::string_view line = trim(std::string_view(buffer_).substr(line_start, line_end - line_start));
        const std::size_t next_line = line_end + 1;
        // The empty line ends the block, and pos_ is then the first byte of the body.
        if (line.empty()) {
            if (!length) return fail(next_line, "a header block without Content-Length");
            pos_ = next_line;
            body_length_ = *length;
            state_ = State::body;
            return std::nullopt;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return fail(next_line, fmt::format("a header line without a colon: \"{}\"", line.substr(0, 80)));
        }
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, kContentLength)) {
            std::size_t parsed = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            // The number must fill the whole value: "42x" stops before the x, "-1" does not parse
            // as unsigned, and a value too large for size_t gives a range error.
            if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
                return fail(next_line, fmt::format("a Content-Length that is not a number: \"{}\"", value.substr(0, 80)));
            }
            // Checked before any of the body is awaited, so an excessive length does not make the
            // buffer grow.
            if (parsed > max_body_) {
                return fail(next_line, fmt::format("a Content-Length of {} bytes, above the limit of {}", parsed, max_body_));
            }
            // A repeated header with the same number is accepted; differing ones leave the body's
            // extent unknown.
            if (length && *length != parsed) return fail(next_line, "two different Content-Length headers");
            length = parsed;
        }
        // Other headers (Content-Type) carry nothing this side needs.
        line_start = next_line;
    }
}

// Drops bytes up to the next "Content-Length:"; false while none is held.
bool FrameDecoder::resync() {
    constexpr std::string_view needle = "content-length:";
    // Only the input's letters are folded, as the needle is already lower case. A match leaves
    // pos_ on the name itself, so the header reader sees the complete line.
    const auto it = std::search(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), buffer_.end(), needle.begin(),
                                needle.end(), [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y; });
    // The needle has 15 characters, so the last 14 bytes are kept in case a name is split between
    // two reads. Of 100 bytes held, pos_ moves to 86 unless it is already further on.
    if (it == buffer_.end()) {
        // Keep what could be the start of the name.
        pos_ = std::max(pos_, buffer_.size() - std::min(buffer_.size(), needle.size() - 1));
        return false;
    }
    pos_ = static_cast<std::size_t>(it - buffer_.begin());
    state_ = State::header;
    return true;
}

std::optional<FrameDecoder::Frame> FrameDecoder::next_line() {
    while (true) {
        // searched_ marks how far earlier calls looked in vain, so a long line arriving in pieces
        // is not scanned from its start each time.
        const std::size_t line_end = buffer_.find('\n', std::max(pos_, searched_));
        searched_ = line_end == std::string::npos ? buffer_.size() : 0;
        // The rest of an overlong line is dropped up to its line feed. The problem was reported
        // when this state was entered, so it is not reported again.
        if (state_ == State::skip_line) {
            if (line_end == std::string::npos) {
                pos_ = buffer_.size();
                return std::nullopt;
            }
            pos_ = line_end + 1;
            state_ = State::header;
            continue;
        }
        if (line_end == std::string::npos) {
            // Without a line feed the line may still grow; once past the limit, what is held is
            // dropped to bound the memory used.
            if (buffer_.size() - pos_ <= max_body_) return std::nullopt;
            pos_ = buffer_.size();
            state_ = State::skip_line;
            return Frame{false, fmt::format("a message longer than {} bytes", max_body_)};
        }
        std::string_view line = std::string_view(buffer_).substr(pos_, line_end - pos_);
        pos_ = line_end + 1;
        if (is_blank(line)) continue;
        if (line.back() == '\r') line.remove_suffix(1);
        // The limit is tested here too, because an overlong line can arrive together with its line
        // feed. The position is already past it, so no skipping is needed.
        if (line.size() > max_body_) return Frame{false, fmt::format("a message longer than {} bytes", max_body_)};
        return Frame{true, std::string(line)};
    }
}

// Once a header has announced a body, a message is pending even if none of its bytes have come.
// Otherwise spaces and line ends alone do not count.
bool FrameDecoder::holds_partial() const {
    if (framing_ == Framing::content_length && state_ == State::body) return true;
    const std::string_view rest = std::string_view(buffer_).substr(pos_);
    return std::any_of(rest.begin(), rest.end(), [](char ch) { return ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n'; });
}

void FrameDecoder::compact() {
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
        searched_ = 0;
    } else if (pos_ > 65536 && pos_ > buffer_.size() / 2) {
        buffer_.erase(0, pos_);
        // searched_ is an offset into the same buffer and shifts with it: 90000 becomes 20000 when
        // 70000 bytes go.
        searched_ = searched_ > pos_ ? searched_ - pos_ : 0;
        pos_ = 0;
    }
    // After a large message has passed, a buffer above 1 MiB that is less than a quarter full is
    // asked to give its memory back.
    if (buffer_.capacity() > (std::size_t{1} << 20) && buffer_.size() < buffer_.capacity() / 4) buffer_.shrink_to_fit();
}

// With line framing the body must hold no raw line feed, since the reader would end the message
// there. The length in the other framing counts bytes, not characters.
std::string encode_frame(Framing framing, std::string_view body) {
    if (framing == Framing::line) {
        std::string frame;
        frame.reserve(body.size() + 1);
        frame.append(body);
        frame.push_back('\n');
        return frame;
    }
    std::string frame = fmt::format("Content-Length: {}\r\n\r\n", body.size());
    frame.append(body);
    return frame;
}

bool FdOutput::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take just part of the bytes, so the rest is offered again. On failure some
        // of the frame may already be out.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// ---------------------------------------------------------------- messages

bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and brackets behind it are not counted.
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                in_string = false;
            }
        } else if (ch == '"') {
            in_string = true;
        } else if (ch == '[' || ch == '{') {
            // With a limit of 2, "[[" passes and the third bracket of "[[[" makes the depth 3 and
            // ends the scan.
            if (++depth > limit) return true;
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, as the unsigned depth would wrap
            // round.
            --depth;
        }
    }
    return false;
}

// An empty string means the message is acceptable. A message with a method is judged as a request
// or notification, and only one without is held to the rules for responses.
std::string message_problem(const Json& message) {
    if (!message.is_object()) return "a message must be a JSON object";
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return "the \"jsonrpc\" member must be \"2.0\"";
    const auto id = message.find("id");
    if (id != message.end() && !is_valid_id(*id)) return "an id must be a string, a number or null";
    const auto method = message.find("method");
    if (method != message.end()) {
        if (!method->is_string()) return "the \"method\" member must be a string";
        const auto params = message.find("params");
        // A null params is taken as none: clients send it for methods
        // that take nothing.
        if (params != message.end() && !params->is_null() && !params->is_object() && !params->is_array()) {
            return "the \"params\" member must be an object or an array";
        }
        return {};
    }
    if (id == message.end()) return "a message needs a \"method\" or an \"id\"";
    const bool has_result = message.contains("result");
    const bool has_error = message.contains("error");
    // Equal flags mean that both members are there or that neither is, and both cases are refused.
    if (has_result == has_error) return "a response needs exactly one of \"result\" and \"error\"";
    if (has_error && !message["error"].is_object()) return "the \"error\" member must be an object";
    return {};
}

// ---------------------------------------------------------------- connection

Connection::Connection(Options options, Output& output) : options_(std::move(options)), output_(output) {}

Connection::~Connection() {
    for (int& fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void Connection::on_request(std::string method, RequestHandler handler) {
    request_handlers_[std::move(method)] = std::move(handler);
}

void Connection::on_notification(std::string method, NotificationHandler handler) {
    notification_handlers_[std::move(method)] = std::move(handler);
}

void Connection::on_idle(std::function<void()> handler) { idle_handler_ = std::move(handler); }

void Connection::on_log(LogHandler handler) { log_handler_ = std::move(handler); }

// The serialized form keeps the types apart: the number 1 gives 1 and the string "1" gives the
// same character in quotes, so they do not collide as keys.
std::string Connection::id_key(const Json& id) { return id.dump(); }

void Connection::log(std::string_view message) {
    if (log_handler_) log_handler_(message);
}

namespace {

// What stands for a response too large to write: the same request
// answered with an error.
Json too_large_answer(const Json& response) {
    constexpr std::string_view kMessage = "Internal error: the answer does not fit in the memory there is";
    if (response.is_object() && response.contains("id")) return error_response(response["id"], code::internal_error, kMessage);
    Json answers = Json::array();
    if (response.is_array()) {
        for (const Json& element : response) {
            if (element.is_object() && element.contains("id")) {
                answers.push_back(error_response(element["id"], code::internal_error, kMessage));
            }
        }
    }
    return answers;
}

// A batch is judged by its first element, which suffices for the arrays built by handle, as they
// hold answers alone.
bool is_answer(const Json& message) {
    if (message.is_array()) return !message.empty() && is_answer(message.front());
    return message.is_object() && message.contains("id") && (message.contains("result") || message.contains("error"));
}

} // namespace

void Connection::send(const Json& message) {
    std::string frame;
    try {
        // Invalid UTF-8 in a string is replaced instead of making dump throw. The text is built
        // before the lock is taken, so other senders wait just for the write.
        frame = encode_frame(options_.framing, message.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::bad_alloc&) {
        // A request is still answered; a notification too large is dropped.
        if (!is_answer(message)) return;
        const Json answer = too_large_answer(message);
        if (answer.empty()) return;
        frame = encode_frame(options_.framing, answer.dump());
    }
    // The lock covers a whole frame, so frames sent from several threads do not mix.
    std::lock_guard lock(write_mutex_);
    output_.write(frame);
}

void Connection::notify(std::string_view method, Json params) {
    Json message{{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    send(message);
}

// The params are already serialized JSON and are inserted unchecked. They must be a complete
// value, and with line framing they must contain no line feed.
void Connection::notify_written(std::string_view method, std::string_view params) {
    // As `send` writes {"jsonrpc", "method", "params"}: keys in order.
    std::string body = "{\"jsonrpc\":\"2.0\",\"method\":";
    body += Json(method).dump(-1, ' ', false, Json::error_handler_t::replace);
    body += ",\"params\":";
    body += params;
    body += '}';
    const std::string frame = encode_frame(options_.framing, body);
    std::lock_guard lock(write_mutex_);
    output_.write(frame);
}

void Connection::request(std::string_view method, Json params, ResponseHandler handler) {
    std::int64_t id = 0;
    {
        std::lock_guard lock(pending_mutex_);
        id = next_id_++;
        // The handler is stored before the request is sent, since the response may be read by
        // another thread as soon as the bytes are out.
        pending_responses_[id_key(Json(id))] = std::move(handler);
    }
    Json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    send(message);
}

bool Connection::has_pending_input() const {
    std::lock_guard lock(queue_mutex_);
    // The marker for the end of the input is in the queue too, but is no message to wait for.
    return std::any_of(queue_.begin(), queue_.end(), [](const Incoming& incoming) { return !incoming.end; });
}

void Connection::intake_problem(std::string_view problem) { log(fmt::format("Skipped input: {}", problem)); }

// True means that the message was a cancel notification, even if it named no known request; a
// single message is then not queued. One with an id is a request and is left to the normal path.
bool Connection::take_cancel(const Json& message) {
    if (options_.cancel_method.empty() || !message.is_object() || message.contains("id")) return false;
    const auto method = message.find("method");
    if (method == message.end() || *method != options_.cancel_method) return false;
    const Json& params = params_of(message);
    if (params.is_object()) {
        const auto id = params.find(options_.cancel_id_field);
        if (id != params.end()) {
            std::lock_guard lock(queue_mutex_);
            const auto it = in_flight_.find(id_key(*id));
            // Sets a flag and removes nothing: a queued request is still taken from the queue and
            // closed by dispatch_request, and a running handler can see the flag through its
            // Request.
            if (it != in_flight_.end()) it->second.cancelled = true;
        }
    }
    return true;
}

void Connection::intake(std::string_view body, std::vector<Incoming>& out) {
    // The depth is checked on the raw text, before a parsed tree of that depth is built.
    if (nests_deeper_than(body, kMaxNesting)) {
        send(error_response(nullptr, code::parse_error,
                            fmt::format("Parse error: arrays and objects nested deeper than {} levels", kMaxNesting)));
        return;
    }
    Json message;
    try {
        message = Json::parse(body);
    } catch (const Json::exception& error) {
        send(error_response(nullptr, code::parse_error, fmt::format("Parse error: {}", error.what())));
        return;
    }
    Incoming incoming;
    // Elements of a batch are checked one by one in dispatch, so a bad one does not spoil the
    // others. When batches are off, an array fails message_problem as not being an object.
    if (message.is_array() && options_.batches) {
        if (message.empty()) {
            send(error_response(nullptr, code::invalid_request, "an empty batch"));
            return;
        }
        incoming.batch = true;
        incoming.message = std::move(message);
        // The requests are marked before the cancellations are looked at, so a cancel can reach a
        // request in its own batch.
        mark_in_flight(incoming);
        for (const Json& element : incoming.message) take_cancel(element);
        out.push_back(std::move(incoming));
        return;
    } else {
        if (take_cancel(message)) return;
        const std::string problem = message_problem(message);
        if (!problem.empty()) {
            send(error_response(answer_id(message), code::invalid_request, problem));
            return;
        }
    }
    incoming.message = std::move(message);
    // Marking happens before queueing, so a cancel that follows in the same burst already finds
    // the request.
    mark_in_flight(incoming);
    out.push_back(std::move(incoming));
}

void Connection::mark_in_flight(const Incoming& incoming) {
    std::lock_guard lock(queue_mutex_);
    const auto mark = [this](const Json& message) {
        // Just valid requests are counted, since the others do not reach the code that calls
        // finish. Two open requests with the id 7 share one entry with count 2, and a cancel for 7
        // applies to both.
        if (is_request(message) && message_problem(message).empty()) ++in_flight_[id_key(message["id"])].count;
    };
    if (incoming.batch) {
        for (const Json& element : incoming.message) mark(element);
    } else {
        mark(incoming.message);
    }
}

void Connection::enqueue(std::vector<Incoming>& incoming) {
    if (incoming.empty()) return;
    {
        std::lock_guard lock(queue_mutex_);
        // The whole burst goes in under one lock, so the serving thread sees its messages
        // together.
        for (Incoming& one : incoming) queue_.push_back(std::move(one));
    }
    incoming.clear();
    queue_ready_.notify_one();
}

void Connection::finish(const std::string& key) {
    std::lock_guard lock(queue_mutex_);
    const auto it = in_flight_.find(key);
    // The entry goes when its last request is finished. A pointer to its cancelled flag must not
    // be used after that.
    if (it != in_flight_.end() && --it->second.count <= 0) in_flight_.erase(it);
}

Json Connection::dispatch(const Json& message) {
    // Batch elements get their first check here; single messages have already passed it in intake.
    // A null result tells handle that there is nothing to send.
    const std::string problem = message_problem(message);
    if (!problem.empty()) return error_response(answer_id(message), code::invalid_request, problem);
    if (is_request(message)) return dispatch_request(message);
    if (is_request_or_notification(message)) {
        dispatch_notification(message);
    } else {
        dispatch_response(message);
    }
    return nullptr;
}

Json Connection::dispatch_request(const Json& message) {
    const Json& id = message["id"];
    const std::string key = id_key(id);
    const std::atomic<bool>* cancelled = nullptr;
    {
        std::lock_guard lock(queue_mutex_);
        const auto it = in_flight_.find(key);
        // The flag is atomic and is read later without the lock, which relies on the entry staying
        // in place until finish.
        if (it != in_flight_.end()) cancelled = &it->second.cancelled;
    }
    // A request cancelled while it waited in the queue is closed without running its handler.
    if (cancelled != nullptr && cancelled->load()) {
        finish(key);
        if (!options_.answer_cancelled) return nullptr;
        return error_response(id, code::request_cancelled, "The request was cancelled");
    }
    const std::string& method = message["method"].get_ref<const std::string&>();
    Json response;
    bool deferred = false;
    const auto handler = request_handlers_.find(method);
    if (handler == request_handlers_.end()) {
        response = error_response(id, code::method_not_found, fmt::format("Unhandled method {}", method));
    } else {
        Request request(id, cancelled);
        try {
            Json result = handler->second(params_of(message), request);
            // Read after the handler has returned. If the handler throws, this stays false, so the
            // error is sent and the request closed even if it had asked to be deferred.
            deferred = request.deferred();
            response = Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
        } catch (const Error& error) {
            response = error_response(id, error.code(), error.what());
            if (!error.data().is_null()) response["error"]["data"] = error.data();
        } catch (const Json::exception& error) {
            response = error_response(id, code::invalid_params, fmt::format("Invalid params: {}", error.what()));
        } catch (const std::exception& error) {
            response = error_response(id, code::internal_error, fmt::format("Internal error: {}", error.what()));
        }
    }
    if (deferred) return nullptr; // answered by respond or respond_error, which close it
    // The flag must be read before finish, which may erase the entry that holds it.
    const bool was_cancelled = cancelled != nullptr && cancelled->load();
    finish(key);
    // A cancel during the handler's run drops the answer when cancelled requests get none;
    // otherwise the handler's own response is still sent.
    if (was_cancelled && !options_.answer_cancelled) return nullptr;
    return response;
}

// Closes a deferred request and returns whether the caller should send its answer. For a cancelled
// one it returns false, having sent the cancellation error itself if the options ask for it.
bool Connection::close_deferred(const Json& id) {
    const std::string key = id_key(id);
    bool was_cancelled = false;
    {
        std::lock_guard lock(queue_mutex_);
        const auto it = in_flight_.find(key);
        if (it != in_flight_.end()) was_cancelled = it->second.cancelled.load();
    }
    finish(key);
    if (!was_cancelled) return true;
    if (options_.answer_cancelled) send(error_response(id, code::request_cancelled, "The request was cancelled"));
    return false;
}

void Connection::respond(const Json& id, Json result) {
    if (!close_deferred(id)) return;
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Connection::respond_error(const Json& id, int code, const std::string& message, Json data) {
    if (!close_deferred(id)) return;
    Json response = error_response(id, code, message);
    if (!data.is_null()) response["error"]["data"] = std::move(data);
    send(response);
}

// False also for an id that is unknown or already answered, since its entry is gone.
bool Connection::is_cancelled(const Json& id) const {
    std::lock_guard lock(queue_mutex_);
    const auto it = in_flight_.find(id_key(id));
    return it != in_flight_.end() && it->second.cancelled.load();
}

void Connection::dispatch_notification(const Json& message) {
    const std::string& method = message["method"].get_ref<const std::string&>();
    if (method == options_.cancel_method) return; // taken when it was read
    const auto handler = notification_handlers_.find(method);
    // A notification has no answer, so one without a handler is dropped silently.
    if (handler == notification_handlers_.end()) return;
    try {
        handler->second(params_of(message));
    } catch (const std::exception& error) {
        log(fmt::format("The notification {} failed: {}", method, error.what()));
    }
}

void Connection::dispatch_response(const Json& message) {
    ResponseHandler handler;
    {
        std::lock_guard lock(pending_mutex_);
        const auto it = pending_responses_.find(id_key(message["id"]));
        if (it == pending_responses_.end()) {
            log(fmt::format("A response to no request sent: id {}", message["id"].dump()));
            return;
        }
        // The handler is moved out and its entry erased under the lock, but it runs after the lock
        // is released, so it may itself call request. A second response with the same id finds no
        // entry.
        handler = std::move(it->second);
        pending_responses_.erase(it);
    }
    Response response;
    if (message.contains("result")) {
        response.result = message["result"];
    } else {
        response.error = message["error"];
    }
    try {
        handler(response);
    } catch (const std::exception& error) {
        log(fmt::format("Handling the response to request {} failed: {}", message["id"].dump(), error.what()));
    }
}

void Connection::handle(Incoming& incoming) {
    if (!incoming.batch) {
        const Json response = dispatch(incoming.message);
        if (!response.is_null()) send(response);
        return;
    }
    // The elements run in order and their answers go out as one array. A batch of notifications
    // alone sends nothing, not an empty array.
    Json responses = Json::array();
    for (const Json& element : incoming.message) {
        Json response = dispatch(element);
        if (!response.is_null()) responses.push_back(std::move(response));
    }
    if (!responses.empty()) send(responses);
}

// Handles one message on the caller's thread, without a reader: the body is queued and the queue
// then drained. The idle handler runs once at the end, if something was handled.
void Connection::receive(std::string_view body) {
    std::vector<Incoming> incoming;
    intake(body, incoming);
    enqueue(incoming);
    bool handled = false;
    while (true) {
        Incoming incoming;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) break;
            incoming = std::move(queue_.front());
            queue_.pop_front();
        }
        if (incoming.end) continue;
        // Runs without the queue's lock, because dispatching takes that lock again.
        handle(incoming);
        handled = true;
    }
    if (handled && idle_handler_) idle_handler_();
}

void Connection::stop() {
    stopping_ = true;
    queue_ready_.notify_all();
    // The byte makes the pipe readable and so ends the reader's poll, which has no timeout and
    // does not look at stopping_.
    if (wake_pipe_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_pipe_[1], &byte, 1);
    }
}

void Connection::read_input(int input_fd) {
    FrameDecoder decoder(options_.framing);
    std::string chunk(std::size_t{1} << 16, '\0');
    std::vector<Incoming> incoming;
    while (true) {
        // If no pipe could be made its descriptor is -1, which poll ignores, leaving the input as
        // the one thing to wait for.
        pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The pipe is looked at before the input, so a stop takes effect even while more data is
        // ready.
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLNVAL) != 0) break;
        if (fds[0].revents == 0) continue;
        // A hang-up also leads here: read first delivers what is left and then returns 0, which
        // ends the loop.
        const ssize_t count = ::read(input_fd, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (count == 0) break;
        try {
            decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
        } catch (const std::bad_alloc&) {
            // The bytes are lost and with them where the next message
            // starts: the input is read no further.
            log("The input could not be held (out of memory); it is read no further");
            break;
        }
        // What one read brought is queued at once, so that the handlers
        // see a burst as one.
        while (std::optional<FrameDecoder::Frame> frame = decoder.next()) {
            if (!frame->ok) {
                intake_problem(frame->text);
                continue;
            }
            try {
                intake(frame->text, incoming);
            } catch (const std::bad_alloc&) {
                // The decoder has already moved past this message, so the following ones can still
                // be read.
                intake_problem(fmt::format("a message of {} bytes, too large for the memory there is", frame->text.size()));
            }
        }
        enqueue(incoming);
    }
    if (!stopping_ && decoder.holds_partial()) log("The input ended inside a message");
    // The marker is queued behind the messages, so serve handles everything read before it sees
    // the end. It is also queued after a read error or a stop.
    Incoming end;
    end.end = true;
    incoming.push_back(std::move(end));
    enqueue(incoming);
}

// Returns true when stop ended the loop and false when the input ran out.
bool Connection::serve(int input_fd) {
    if (::pipe(wake_pipe_) != 0) {
        wake_pipe_[0] = wake_pipe_[1] = -1;
        log("Could not make a pipe; the input is read without one");
    }
    std::thread reader([this, input_fd] { read_input(input_fd); });
    bool idle_due = false;
    bool ended = false;
    while (!stopping_) {
        std::unique_lock lock(queue_mutex_);
        // The idle handler runs once each time the queue runs empty after some work. It runs
        // unlocked, and the queue is then checked again, as messages may have come meanwhile.
        if (queue_.empty() && idle_due && idle_handler_) {
            lock.unlock();
            idle_due = false;
            idle_handler_();
            continue;
        }
        queue_ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (stopping_) break;
        Incoming incoming = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (incoming.end) {
            ended = true;
            break;
        }
        handle(incoming);
        idle_due = true;
    }
    // Leaving the loop without the end marker means that the reader may still be blocked in poll;
    // this wakes it so that the join below can return.
    if (!ended) stop();
    if (wake_pipe_[0] >= 0) {
        reader.join();
    } else {
        // Nothing can wake a reader blocked on the input: it ends with the
        // process.
        reader.detach();
    }
    // The pipe is closed after the join, so the reader does not poll a closed descriptor. The -1
    // keeps a later stop or the destructor from using it again.
    for (int& fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    return !ended;
}

} // namespace kel::jsonrpc
