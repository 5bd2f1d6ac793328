/*
 * Tests JSON-RPC over a byte stream from three sides: cutting the stream into frames, answering
 * messages, and serving a file descriptor. The frame tests feed pieces to a FrameDecoder through
 * decode() and compare what comes out. The connection tests hand message bodies straight to
 * receive(), while a Recorder takes the output and decodes it back into JSON. The serve tests push
 * framed bytes through a real pipe that serve() reads, on a second thread where messages must
 * arrive during a handler; there the write end is closed and the thread joined before results are
 * compared.
 */
#include "server/jsonrpc.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kel::jsonrpc {
namespace {

using namespace std::chrono_literals;

// Every frame of `bytes`, bodies as they are and problems as "!problem".
std::vector<std::string> decode(Framing framing, const std::vector<std::string>& pieces,
                                std::size_t max_body = kMaxBodyBytes) {
    FrameDecoder decoder(framing, max_body);
    std::vector<std::string> frames;
    // One decoder sees the pieces in order, so a frame may start in one piece and end in a later
    // one. It is drained after each feed, since one piece can complete several frames.
    for (const std::string& piece : pieces) {
        decoder.feed(piece);
        while (std::optional<FrameDecoder::Frame> frame = decoder.next()) {
            // The "!" mark is only a convention of these helpers: a good body that itself began
            // with "!" would be counted as a problem, so test bodies must not.
            frames.push_back(frame->ok ? frame->text : "!" + frame->text);
        }
    }
    return frames;
}

// Drops the frames decode() marked as problems and keeps the order of the rest. The empty check
// comes first because front() on an empty string is undefined, and an empty body counts as good.
std::vector<std::string> bodies_only(const std::vector<std::string>& frames) {
    std::vector<std::string> bodies;
    for (const std::string& frame : frames) {
        if (frame.empty() || frame.front() != '!') bodies.push_back(frame);
    }
    return bodies;
}

// Counts by difference. bodies_only() returns a subset of its input, so the subtraction cannot
// wrap below zero.
std::size_t problem_count(const std::vector<std::string>& frames) {
    return frames.size() - bodies_only(frames).size();
}

// The stream mixes header spellings: three cases of the name, a length without a space after the
// colon, another header before the length, and blank lines between frames. The body "abc" is not
// JSON, so the decoder has to pass bodies on unparsed.
TEST(FrameDecoderTest, ContentLengthFramesCutAnywhere) {
    const std::string stream = "Content-Length: 2\r\n\r\n{}Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n"
                               "content-length: 7\r\n\r\n[1,2,3]\r\n\r\nCONTENT-LENGTH:3\r\n\r\nabc";
    const std::vector<std::string> expected = {"{}", "[1,2,3]", "abc"};
    EXPECT_EQ(decode(Framing::content_length, {stream}), expected);
    std::vector<std::string> bytes;
    // One string per byte, so a cut falls at every place, also between "\r" and "\n" and inside
    // the digits of a length.
    for (const char ch : stream) bytes.emplace_back(1, ch);
    EXPECT_EQ(decode(Framing::content_length, bytes), expected);
    // A body may hold anything, header-like text and line ends included.
    EXPECT_EQ(decode(Framing::content_length, {"Content-Length: 22\r\n\r\nContent-Length: 1\r\n\r\nx"}),
              std::vector<std::string>{"Content-Length: 1\r\n\r\nx"});
}

// Each bad frame is reported once, and the good frame after it still comes.
TEST(FrameDecoderTest, MalformedHeadersAreSkippedAndReadingGoesOn) {
    // Stands before and after the bad frame. The one before shows that the decoder was working;
    // the one after shows that it found its place again, even where leftover body bytes run
    // straight into the next header.
    const std::string good = "Content-Length: 2\r\n\r\n{}";
    const std::vector<std::string> bad = {
        "Content-Type: text/plain\r\n\r\n{\"a\":1}",           // no length
        "Content-Length: twelve\r\n\r\n{\"a\":1}",             // not a number
        "Content-Length: -5\r\n\r\n{\"a\":1}",                 // negative
        "Content-Length: 5x\r\n\r\n{\"a\":1}",                 // trailing junk
        "Content-Length:\r\n\r\n{\"a\":1}",                    // empty value
        "Content-Length 7\r\n\r\n{\"a\":1}",                   // no colon
        "Content-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}", // two lengths
        "Content-Length: 99999999999\r\n\r\n{\"a\":1}",        // above the limit
        "Content-Length: 184467440737095516160\r\n\r\n{}",     // does not fit
        "{\"jsonrpc\":\"2.0\",\"method\":\"x\"}",                 // no header at all
        "\x01\x02garbage\r\n\r\n",                             // control bytes
    };
    for (const std::string& frame : bad) {
        SCOPED_TRACE(frame);
        // The body limit of 1 << 20 is 1048576 bytes, which puts the length 99999999999 above it.
        // 184467440737095516160 is ten times 2^64, so it fails already as a 64-bit number.
        const std::vector<std::string> frames = decode(Framing::content_length, {good, frame, good}, 1 << 20);
        EXPECT_EQ(bodies_only(frames), (std::vector<std::string>{"{}", "{}"}));
        // Exactly one problem: the body bytes left behind by a refused header must be skipped
        // quietly, not reported a second time.
        EXPECT_EQ(problem_count(frames), 1u);
    }
}

// The padding alone is ten bytes longer than kMaxHeaderBytes and has no line end, so the decoder
// must give up without waiting for one. The header's own end arrives in a later piece and must add
// no second problem.
TEST(FrameDecoderTest, EndlessHeaderIsCutAtTheLimit) {
    const std::vector<std::string> frames =
        decode(Framing::content_length, {"X-Padding: " + std::string(kMaxHeaderBytes + 10, 'a'), "\r\n\r\n",
                                         "Content-Length: 2\r\n\r\nok"});
    EXPECT_EQ(bodies_only(frames), std::vector<std::string>{"ok"});
    EXPECT_EQ(problem_count(frames), 1u);
}

// holds_partial() tells a stream that ended between frames from one cut inside a frame. It has to
// be asked after next() has returned nothing, as here.
TEST(FrameDecoderTest, PartialFramesAreHeld) {
    FrameDecoder decoder(Framing::content_length);
    EXPECT_FALSE(decoder.holds_partial());
    // The header promises 10 bytes and 3 have come. The next feed brings the other 7, which
    // completes the body exactly and leaves nothing over.
    decoder.feed("Content-Length: 10\r\n\r\nabc");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.holds_partial());
    decoder.feed("defghij");
    ASSERT_TRUE(decoder.next());
    EXPECT_FALSE(decoder.holds_partial());
    // A blank line between frames is not the start of one, so input that ends here is not cut
    // short.
    decoder.feed("\r\n");
    EXPECT_FALSE(decoder.next());
    EXPECT_FALSE(decoder.holds_partial());

    FrameDecoder lines(Framing::line);
    lines.feed("{\"a\":");
    EXPECT_FALSE(lines.next());
    EXPECT_TRUE(lines.holds_partial());
}

// Blank lines and lines of spaces give no frame, "\r\n" ends a line as "\n" does, and a line split
// over two pieces is joined.
TEST(FrameDecoderTest, LineFraming) {
    EXPECT_EQ(decode(Framing::line, {"{\"a\":1}\n", "\n  \r\n", "[2]\r\n", "{\"b\"", ":3}\n"}),
              (std::vector<std::string>{"{\"a\":1}", "[2]", "{\"b\":3}"}));
    // A line over the limit is dropped to its end, in whatever pieces it comes.
    const std::vector<std::string> frames =
        decode(Framing::line, {"[1]\n", std::string(40, 'x'), std::string(40, 'y'), "z\n[2]\n"}, 32);
    EXPECT_EQ(bodies_only(frames), (std::vector<std::string>{"[1]", "[2]"}));
    // The long line has 40 + 40 + 1 = 81 bytes against a limit of 32 and is already too long in
    // its first piece. The two later pieces must neither repeat the problem nor pass their rest
    // off as a line.
    EXPECT_EQ(problem_count(frames), 1u);
}

// Lines, a long one among them (longer than what the decoder keeps before
// it drops the bytes it has passed), come out the same in pieces of any
// size.
TEST(FrameDecoderTest, LineFramesCutAnywhere) {
    // 300004 bytes with the brackets and quotes, which the default body limit has to allow.
    const std::string long_line = "[\"" + std::string(300000, 'a') + "\"]";
    const std::string stream = "[1]\n" + long_line + "\r\n\n[2]\n" + std::string(70000, 'b') + "\n" + long_line + "\n";
    const std::vector<std::string> expected = {"[1]", long_line, "[2]", std::string(70000, 'b'), long_line};
    // The stream is 670021 bytes long: size 1 cuts at every byte, size 100000 gives seven pieces,
    // and the last size gives the whole stream at once.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{100000}, stream.size()}) {
        SCOPED_TRACE(size);
        std::vector<std::string> pieces;
        // substr() stops at the end of the stream, so the last piece may be shorter than `size`.
        for (std::size_t at = 0; at < stream.size(); at += size) pieces.push_back(stream.substr(at, size));
        EXPECT_EQ(decode(Framing::line, pieces), expected);
    }
}

TEST(FrameDecoderTest, EncodeRoundTrips) {
    const std::string body = "{\"text\":\"\xc3\xa9\\n\"}";
    // The length counts bytes, not characters: 9 up to the text, 2 for "é", 2 for the escape and 2
    // to close make 15. The escape is a backslash and an "n", not a real line end, so the same
    // body also survives line framing.
    EXPECT_EQ(encode_frame(Framing::content_length, body), "Content-Length: 15\r\n\r\n" + body);
    EXPECT_EQ(encode_frame(Framing::line, body), body + "\n");
    for (const Framing framing : {Framing::content_length, Framing::line}) {
        EXPECT_EQ(decode(framing, {encode_frame(framing, body) + encode_frame(framing, "[]")}),
                  (std::vector<std::string>{body, "[]"}));
    }
}

// ---------------------------------------------------------------- connection

// Keeps what the connection writes, and reads it back as messages.
class Recorder final : public Output {
public:
    explicit Recorder(Framing framing = Framing::content_length) : framing_(framing) {}
    bool write(std::string_view bytes) override {
        // The mutex is needed because some tests write from several threads or from a serving
        // thread.
        std::lock_guard lock(mutex_);
        bytes_.append(bytes);
        changed_.notify_all();
        return true;
    }
    std::vector<Json> messages() {
        std::lock_guard lock(mutex_);
        std::vector<Json> all;
        // Decodes from the first byte on each call, so the result is everything written so far and
        // not just what is new. A frame marked "!" is not JSON and makes parse() throw, so damaged
        // output fails the test.
        for (const std::string& body : decode(framing_, {bytes_})) all.push_back(Json::parse(body));
        return all;
    }
    // Waits until `count` messages have come, for at most five seconds.
    std::vector<Json> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return decode(framing_, {bytes_}).size() >= count; });
        lock.unlock();
        return messages();
    }

private:
    Framing framing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
};

// A connection with handlers for the ways a message can go: "echo" returns its params, "fail"
// throws as told, "note" records and "broken" throws in a notification. Messages go in through
// receive() and replies are read from output_.
class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() : connection_({.framing = Framing::content_length, .cancel_method = "$/cancelRequest"}, output_) {
        connection_.on_request("echo", [](const Json& params, Request&) { return params; });
        connection_.on_request("fail", [](const Json& params, Request&) -> Json {
            // at() throws when "how" is missing, which is how the case with empty params comes to
            // expect invalid_params.
            const std::string how = params.at("how");
            // An Error keeps its own code, text and data in the reply. An exception of the JSON
            // library becomes invalid_params, and another exception, such as the one for "throw",
            // becomes internal_error.
            if (how == "rpc") throw Error(code::request_failed, "refused", Json{{"why", "test"}});
            if (how == "type") return params.at("missing").get<int>();
            throw std::runtime_error("boom");
        });
        connection_.on_notification("note", [this](const Json& params) { notes_.push_back(params); });
        connection_.on_notification("broken", [](const Json&) { throw std::runtime_error("bad note"); });
        connection_.on_log([this](std::string_view message) {
            std::lock_guard lock(log_mutex_);
            logs_.emplace_back(message);
        });
    }

    // Hands over one body and returns the one message it adds. This relies on receive() having
    // written the reply before it returns. If nothing was added, the check fails and a null value
    // is returned, so an older reply is never taken for the new one.
    Json one_reply(std::string_view body) {
        const std::size_t before = output_.messages().size();
        connection_.receive(body);
        const std::vector<Json> all = output_.messages();
        EXPECT_EQ(all.size(), before + 1) << body;
        return all.size() > before ? all.back() : Json();
    }

    // Declared before connection_, which writes to it, so it is built first and destroyed last.
    Recorder output_;
    Connection connection_;
    std::vector<Json> notes_;
    std::mutex log_mutex_;
    std::vector<std::string> logs_;
};

TEST_F(ConnectionTest, RequestsAndNotifications) {
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":7,"method":"echo","params":{"a":[1]}})"),
              Json::parse(R"({"jsonrpc":"2.0","id":7,"result":{"a":[1]}})"));
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":"x-1","method":"echo"})")["id"], "x-1");
    // Missing params reach the handler as null, and so do params given as null; "echo" shows both
    // by returning them.
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":"x-1","method":"echo"})")["result"], nullptr);
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":3,"method":"echo","params":null})")["result"], nullptr);

    connection_.receive(R"({"jsonrpc":"2.0","method":"note","params":[1,2]})");
    connection_.receive(R"({"jsonrpc":"2.0","method":"unknown/note"})");
    connection_.receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":99}})");
    // The four replies belong to the four requests above. The known notification, the unknown one
    // and the cancellation of an id that was never used add none.
    EXPECT_EQ(output_.messages().size(), 4u);
    EXPECT_EQ(notes_, std::vector<Json>{Json::parse("[1,2]")});

    const Json unknown = one_reply(R"({"jsonrpc":"2.0","id":1,"method":"no/such"})");
    EXPECT_EQ(unknown["error"]["code"], code::method_not_found);
    EXPECT_EQ(unknown["id"], 1);
}

TEST_F(ConnectionTest, BadMessagesGetErrorsAndTheConnectionGoesOn) {
    struct Case {
        std::string body;
        int code;
        Json id;
    };
    // The id comes back whenever it could be read and has a valid type. It is null for text that
    // does not parse, such as the body with the stray byte \xff although it holds "id":1, and for
    // an id that is an object.
    const std::vector<Case> cases = {
        {"{\"jsonrpc\":\"2.0\",", code::parse_error, nullptr},
        {"not json at all", code::parse_error, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"id\":1,\"text\":\"\xff\"}", code::parse_error, nullptr},
        {"42", code::invalid_request, nullptr},
        {"\"text\"", code::invalid_request, nullptr},
        {R"({"id":1,"method":"echo"})", code::invalid_request, 1},
        {R"({"jsonrpc":"1.0","id":1,"method":"echo"})", code::invalid_request, 1},
        {R"({"jsonrpc":"2.0","id":2,"method":5})", code::invalid_request, 2},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"echo"})", code::invalid_request, nullptr},
        {R"({"jsonrpc":"2.0","id":3,"method":"echo","params":"text"})", code::invalid_request, 3},
        {R"({"jsonrpc":"2.0"})", code::invalid_request, nullptr},
        {R"({"jsonrpc":"2.0","id":4})", code::invalid_request, 4},
        {R"({"jsonrpc":"2.0","id":4,"result":1,"error":{}})", code::invalid_request, 4},
        {"[]", code::invalid_request, nullptr},
        {R"({"jsonrpc":"2.0","id":5,"method":"fail","params":{"how":"type"}})", code::invalid_params, 5},
        {R"({"jsonrpc":"2.0","id":5,"method":"fail","params":{}})", code::invalid_params, 5},
        {R"({"jsonrpc":"2.0","id":6,"method":"fail","params":{"how":"throw"}})", code::internal_error, 6},
        {R"({"jsonrpc":"2.0","id":8,"method":"fail","params":{"how":"rpc"}})", code::request_failed, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Json reply = one_reply(c.body);
        EXPECT_EQ(reply["jsonrpc"], "2.0");
        EXPECT_EQ(reply["error"]["code"], c.code);
        EXPECT_TRUE(reply["error"]["message"].is_string());
        EXPECT_EQ(reply["id"], c.id);
    }
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":8,"method":"fail","params":{"how":"rpc"}})")["error"]["data"],
              Json({{"why", "test"}}));
    connection_.receive(R"({"jsonrpc":"2.0","method":"broken"})");
    // A notification gets no reply, so its exception goes to the log. One entry in total also
    // means that none of the failed requests before it was logged.
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("bad note"), std::string::npos);
    EXPECT_EQ(one_reply(R"({"jsonrpc":"2.0","id":9,"method":"echo","params":[]})")["result"], Json::array());
}

TEST(NestingTest, BracketsInsideStringsDoNotCount) {
    // Exactly kMaxNesting levels, the deepest text still allowed; one bracket or brace around it
    // is one too many.
    const std::string deep = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
    struct Case {
        std::string text;
        bool deeper;
    };
    // Two rows guard the scanning itself: an escaped quote must not end its string, or the braces
    // after it would count, and closing brackets with nothing open must not wrap the depth round
    // to a huge number.
    const std::vector<Case> cases = {
        {"[[]]", false},
        {deep, false},
        {"[" + deep + "]", true},
        {"{\"a\":" + deep + "}", true},
        {"[\"" + std::string(2 * kMaxNesting, '[') + "\"]", false},
        {"[\"\\\"" + std::string(2 * kMaxNesting, '{') + "\"]", false},
        {std::string(kMaxNesting + 1, '{'), true},
        {std::string(3 * kMaxNesting, ']') + deep, false},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters, as the texts grow with kMaxNesting.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(nests_deeper_than(c.text, kMaxNesting), c.deeper);
    }
}

// A handler copies and writes its params recursively: a message nested a
// few million levels deep once overflowed the stack.
TEST_F(ConnectionTest, DeeplyNestedMessagesAreRefusedAndTheConnectionGoesOn) {
    const std::size_t levels = 5'000'000;
    const std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"a":)" + std::string(levels, '[') +
                             std::string(levels, ']') + "}}";
    const Json refused = one_reply(deep);
    EXPECT_EQ(refused["error"]["code"], code::parse_error);
    // The id is null although the message has id 1, in line with other text that is refused as
    // unparsable.
    EXPECT_EQ(refused["id"], nullptr);
    // The message object and its params object take two levels, so kMaxNesting - 2 brackets reach
    // the limit exactly.
    const std::string allowed = R"({"jsonrpc":"2.0","id":2,"method":"echo","params":{"a":)" +
                                std::string(kMaxNesting - 2, '[') + std::string(kMaxNesting - 2, ']') + "}}";
    EXPECT_TRUE(one_reply(allowed)["result"].is_object());
}

TEST_F(ConnectionTest, Batches) {
    const Json replies = one_reply(
        R"([{"jsonrpc":"2.0","id":1,"method":"echo","params":[1]},
            {"jsonrpc":"2.0","method":"note","params":[2]},
            1,
            {"jsonrpc":"2.0","id":2,"method":"no/such"}])");
    ASSERT_TRUE(replies.is_array());
    // Four entries and three replies: the notification has none, while the bare 1 gets an error.
    // The replies keep the order of the entries that caused them.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0]["result"], Json::parse("[1]"));
    EXPECT_EQ(replies[1]["error"]["code"], code::invalid_request);
    EXPECT_EQ(replies[2]["error"]["code"], code::method_not_found);
    EXPECT_EQ(notes_.size(), 1u);

    // A batch of notifications has no answer.
    const std::size_t before = output_.messages().size();
    connection_.receive(R"([{"jsonrpc":"2.0","method":"note"},{"jsonrpc":"2.0","method":"note"}])");
    EXPECT_EQ(output_.messages().size(), before);
}

// With batches off, the array is refused as a whole: a single error object with a null id, not an
// array of replies, although the request inside has an id.
TEST(ConnectionBatchTest, ArraysAreInvalidWhenBatchesAreOff) {
    // The Recorder must use the framing set in the options, or it could not read the output.
    Recorder output(Framing::line);
    Options options;
    options.framing = Framing::line;
    options.batches = false;
    Connection connection(options, output);
    connection.receive(R"([{"jsonrpc":"2.0","id":1,"method":"x"}])");
    const std::vector<Json> replies = output.messages();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"]["code"], code::invalid_request);
    EXPECT_EQ(replies[0]["id"], nullptr);
}

// Responses are matched to requests by id, not by order: the second request is answered first, so
// responses[0] belongs to "client/other".
TEST_F(ConnectionTest, RequestsSentAndTheirResponses) {
    std::vector<Response> responses;
    connection_.request("client/thing", Json{{"a", 1}}, [&](const Response& r) { responses.push_back(r); });
    connection_.request("client/other", nullptr, [&](const Response& r) { responses.push_back(r); });
    const std::vector<Json> sent = output_.messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"], "client/thing");
    // Null params are left out of the message, not sent as null.
    EXPECT_FALSE(sent[1].contains("params"));
    EXPECT_NE(sent[0]["id"], sent[1]["id"]);

    connection_.receive(Json{{"jsonrpc", "2.0"}, {"id", sent[1]["id"]}, {"error", {{"code", 1}, {"message", "no"}}}}.dump());
    connection_.receive(Json{{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", "yes"}}.dump());
    connection_.receive(Json{{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", "again"}}.dump());
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_TRUE(responses[0].error && !responses[0].result);
    EXPECT_EQ(responses[1].result, Json("yes"));
    EXPECT_EQ(logs_.size(), 1u); // the second answer to the same request
    // Still only the two requests: an incoming response, even a surplus one, is never answered.
    EXPECT_EQ(output_.messages().size(), 2u);
}

TEST(ConnectionWriterTest, ConcurrentSendersNeverInterleave) {
    Recorder output;
    Connection connection({}, output);
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&connection, t] {
            // The padding makes each message long enough that two writes mixed together would
            // break the framing or the JSON.
            for (int i = 0; i < 200; ++i) connection.notify("n", Json{{"t", t}, {"pad", std::string(500, 'x')}});
        });
    }
    for (std::thread& sender : senders) sender.join();
    const std::vector<Json> messages = output.messages();
    // 8 threads times 200 messages make 1600; a lost, merged or broken message changes the count
    // or makes parsing throw.
    ASSERT_EQ(messages.size(), 1600u);
    for (const Json& message : messages) EXPECT_EQ(message["params"]["pad"].get<std::string>().size(), 500u);
}

// ---------------------------------------------------------------- serving

// A pipe whose write end the test holds.
class InputPipe {
public:
    InputPipe() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
    }
    ~InputPipe() {
        // close_write() may have run already; it sets the descriptor to -1, which keeps the
        // destructor from closing it twice.
        close_write();
        ::close(fds_[0]);
    }
    int read_end() const { return fds_[0]; }
    void send(const Json& message) {
        const std::string frame = encode_frame(Framing::content_length, message.dump());
        send_bytes(frame);
    }
    // The write blocks when the pipe is full. A test that sends before serve() starts reading must
    // therefore stay within the pipe's buffer. ASSERT_EQ returns from the function it stands in,
    // which is why this one returns void.
    void send_bytes(std::string_view bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void close_write() {
        // Closing the last write end is what the reader sees as the end of input.
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2];
};

Json request_message(int id, std::string_view method) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
}

// A notification, so it has no id of its own; the id in its params names the request to cancel.
Json cancel_message(int id) {
    return Json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}};
}

// A handler that blocks until the test releases it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are set under the mutex and tested by the waits, so a signal sent before the
    // other side waits is not lost.
    bool entered = false;
    bool open = false;
    void enter_and_wait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // The five seconds only bound a failing run, which then goes on to its checks instead of
        // hanging.
        changed.wait_for(lock, 5s, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ConnectionServeTest, CancellationWhileWaitingAndWhileRunning) {
    for (const bool answer_cancelled : {true, false}) {
        SCOPED_TRACE(answer_cancelled);
        Recorder output;
        Connection connection(
            {.cancel_method = "$/cancelRequest", .answer_cancelled = answer_cancelled}, output);
        Gate gate;
        connection.on_request("block", [&](const Json&, Request&) {
            gate.enter_and_wait();
            return Json("unblocked");
        });
        connection.on_request("quick", [](const Json&, Request&) { return Json("ran"); });
        connection.on_request("poll", [](const Json&, Request& request) {
            // Asks 500 times at 10 ms, about five seconds, so a cancellation that never arrives
            // ends in "finished" and fails the check.
            for (int i = 0; i < 500 && !request.cancelled(); ++i) std::this_thread::sleep_for(10ms);
            if (request.cancelled()) throw Error(code::request_cancelled, "stopped");
            return Json("finished");
        });
        InputPipe input;
        // serve() returns false because the input ends without a call to stop().
        std::thread server([&] { EXPECT_FALSE(connection.serve(input.read_end())); });

        input.send(request_message(1, "block"));
        // Request 2 must be sent only once "block" is running; otherwise it might not have to
        // wait.
        gate.wait_entered();
        input.send(request_message(2, "quick"));
        input.send(cancel_message(2)); // while it waits behind "block"
        // Gives the server time to read the cancellation while "block" still holds the queue.
        // Opening the gate at once could let "quick" run first.
        std::this_thread::sleep_for(50ms);
        gate.release();
        input.send(request_message(3, "poll"));
        // Time for "poll" to start, so that its cancellation meets a running handler.
        std::this_thread::sleep_for(50ms);
        input.send(cancel_message(3)); // while it runs
        input.send(request_message(4, "quick"));
        // Request 4 may still be waiting when the input ends, yet its answer is expected: serve()
        // finishes what it has read before it returns.
        input.close_write();
        server.join();

        std::map<int, Json> by_id;
        // Keyed by id, so the checks do not depend on the order of the replies.
        for (const Json& message : output.messages()) by_id[message["id"].get<int>()] = message;
        EXPECT_EQ(by_id[1]["result"], "unblocked");
        EXPECT_EQ(by_id[4]["result"], "ran");
        if (answer_cancelled) {
            EXPECT_EQ(by_id[2]["error"]["code"], code::request_cancelled);
            EXPECT_EQ(by_id[3]["error"]["code"], code::request_cancelled);
        } else {
            EXPECT_FALSE(by_id.contains(2));
            EXPECT_FALSE(by_id.contains(3));
        }
    }
}

TEST(ConnectionServeTest, StopsOnRequestAndEndsWithTheInput) {
    Recorder output;
    Connection connection({}, output);
    connection.on_notification("exit", [&](const Json&) { connection.stop(); });
    connection.on_request("quick", [](const Json&, Request&) { return Json("ran"); });
    std::vector<std::string> logs;
    connection.on_log([&](std::string_view message) { logs.emplace_back(message); });
    {
        InputPipe input; // the write end stays open: only "exit" ends serve
        // Both messages lie in the pipe before serve() starts, so no second thread is needed.
        input.send(request_message(1, "quick"));
        input.send(Json{{"jsonrpc", "2.0"}, {"method", "exit"}});
        EXPECT_TRUE(connection.serve(input.read_end()));
        EXPECT_EQ(output.messages().size(), 1u);
    }
    Connection second({}, output);
    InputPipe input;
    input.send_bytes("Content-Length: x\r\n\r\n");
    // 100 bytes are promised and 10 come before the pipe is closed.
    input.send_bytes("Content-Length: 100\r\n\r\n{\"jsonrpc\"");
    input.close_write();
    second.on_log([&](std::string_view message) { logs.emplace_back(message); });
    EXPECT_FALSE(second.serve(input.read_end()));
    // The list is shared by both connections, so a count of two also shows that the first one,
    // stopped by request, logged nothing.
    EXPECT_EQ(logs.size(), 2u); // the bad header, and the message cut short
}

TEST(ConnectionServeTest, IdleComesAfterABurst) {
    Recorder output;
    Connection connection({}, output);
    int notes = 0;
    std::vector<int> seen_at_idle;
    connection.on_notification("note", [&](const Json&) { ++notes; });
    connection.on_idle([&] { seen_at_idle.push_back(notes); });
    InputPipe input;
    std::string burst;
    // The 50 frames are joined first and sent with one write, so the server can read them
    // together.
    for (int i = 0; i < 50; ++i) burst += encode_frame(Framing::content_length, R"({"jsonrpc":"2.0","method":"note"})");
    std::thread server([&] { connection.serve(input.read_end()); });
    input.send_bytes(burst);
    // The input stays open meanwhile, so the queue runs dry before the end of input is seen.
    std::this_thread::sleep_for(200ms);
    input.close_write();
    server.join();
    EXPECT_EQ(notes, 50);
    // One pass of the idle handler per time the queue ran dry: far fewer
    // than the notes when they came in one write.
    ASSERT_GE(seen_at_idle.size(), 1u);
    EXPECT_LE(seen_at_idle.size(), 3u);
    EXPECT_EQ(seen_at_idle.back(), 50);
}

} // namespace
} // namespace kel::jsonrpc
