/*
 * Tests the language server from its parts up to whole conversations. The first tests cover text
 * positions, a document's edits and kept results, the queue of URIs and the edits behind code
 * actions. The server tests then pass messages to the connection's receive() in process, with no
 * pipe or thread, and read the replies and notifications from a Recorder. Positions run through
 * nearly everything: bytes inside, and line and character in the client's encoding outside, so
 * many samples hold characters whose lengths differ between encodings.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/front_end.h"
#include "server/lsp/actions.h"
#include "server/lsp/document.h"
#include "server/lsp/positions.h"
#include "server/lsp/server.h"
#include "server/lsp/uri_queue.h"

namespace kel::lsp {
namespace {

// "é" is 2 bytes and 1 UTF-16 unit, "€" 3 bytes and 1 unit, "𝄞" 4 bytes
// and 2 units (a surrogate pair).
const std::string kMixed = "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e" "b\r\nx\ry\n";

// The bytes of kMixed: "a" at 0, "é" at 1, "€" at 3, the clef at 6, "b" at 10, "\r\n" at 11, "x"
// at 13, "\r" at 14, "y" at 15 and "\n" at 16. A break belongs to the line it ends, and the text
// after the last break counts as a line even when empty, which makes four.
TEST(PositionsTest, LinesEndAtEveryKindOfBreak) {
    const LineIndex lines(kMixed);
    ASSERT_EQ(lines.line_count(), 4u);
    EXPECT_EQ(lines.line_start(1), 13u);
    EXPECT_EQ(lines.line_end(kMixed, 0), 11u);
    EXPECT_EQ(lines.line_end(kMixed, 1), 14u);
    EXPECT_EQ(lines.line_start(3), kMixed.size());
    EXPECT_EQ(lines.line_of(12), 0u); // the "\n" of "\r\n"
    EXPECT_EQ(lines.line_of(13), 1u);
    EXPECT_EQ(LineIndex("").line_count(), 1u);
}

TEST(PositionsTest, OffsetsAndPositionsInEachEncoding) {
    const LineIndex lines(kMixed);
    struct Case {
        PositionEncoding encoding;
        std::size_t character; // of "b" on line 0
        std::size_t line_end;  // the line's length in the encoding
    };
    // "b" follows four characters. They take 1 + 1 + 1 + 2 = 5 units in UTF-16, 1 + 2 + 3 + 4 = 10
    // in UTF-8 and 4 in UTF-32; the line ends one unit later.
    for (const Case c : {Case{PositionEncoding::utf16, 5, 6}, Case{PositionEncoding::utf8, 10, 11},
                         Case{PositionEncoding::utf32, 4, 5}}) {
        SCOPED_TRACE(std::string(encoding_name(c.encoding)));
        EXPECT_EQ(offset_of(kMixed, lines, {0, c.character}, c.encoding).offset, 10u);
        EXPECT_EQ(position_of(kMixed, lines, 10, c.encoding), (Position{0, c.character}));
        EXPECT_EQ(position_of(kMixed, lines, 11, c.encoding), (Position{0, c.line_end}));
        // Past the line's end: its end, before the line break.
        const Offset past = offset_of(kMixed, lines, {0, 100}, c.encoding);
        EXPECT_EQ(past.offset, 11u);
        EXPECT_TRUE(past.clamped);
        // The end of a line is a valid position: character 1 on the line "y" is offset 16 and
        // needs no clamping.
        EXPECT_FALSE(offset_of(kMixed, lines, {2, 1}, c.encoding).clamped);
        EXPECT_EQ(offset_of(kMixed, lines, {2, 1}, c.encoding).offset, 16u);
    }
    // Inside a surrogate pair or a UTF-8 sequence: that character's end.
    EXPECT_EQ(offset_of(kMixed, lines, {0, 4}, PositionEncoding::utf16).offset, 10u);
    // Units 3 and 4 are the two halves of the clef, so 4 splits it. offset_of() moves forward to
    // byte 10 and reports the clamping, while position_of() below moves back to a character's
    // start.
    EXPECT_TRUE(offset_of(kMixed, lines, {0, 4}, PositionEncoding::utf16).clamped);
    EXPECT_EQ(offset_of(kMixed, lines, {0, 2}, PositionEncoding::utf8).offset, 3u);
    // A byte inside a character is that character's start.
    EXPECT_EQ(position_of(kMixed, lines, 8, PositionEncoding::utf16), (Position{0, 3}));
    // A line past the last is the end of the text.
    EXPECT_EQ(offset_of(kMixed, lines, {9, 0}, PositionEncoding::utf16).offset, kMixed.size());
    EXPECT_TRUE(offset_of(kMixed, lines, {9, 0}, PositionEncoding::utf16).clamped);
    // kel's 1-based line and character column.
    EXPECT_EQ(offset_of_line_column(kMixed, lines, 1, 5), 10u);
    // Columns count characters here, not units: "b" above is the fifth character of its line in
    // whatever encoding the client uses.
    EXPECT_EQ(offset_of_line_column(kMixed, lines, 3, 1), 15u);
    EXPECT_EQ(offset_of_line_column(kMixed, lines, 7, 1), kMixed.size());
}

// Long lines are measured through the index's marks: every place on them,
// in every encoding, must come out as a walk from the line's start says.
TEST(PositionsTest, LongLinesAgreeWithAWalkFromTheLineStart) {
    const std::string pieces[] = {"ab", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "x = 1; "};
    std::string text;
    // The index formula mixes one- to four-byte characters in changing order, so places of
    // interest fall on different kinds of characters.
    for (std::size_t i = 0; i < 3000; ++i) text += pieces[(i * 7 + i / 5) % 5];
    text += "\r\n";
    for (std::size_t i = 0; i < 1500; ++i) text += pieces[(i * 3) % 5];
    text += "\rshort\n";
    for (std::size_t i = 0; i < 2000; ++i) text += pieces[4 - (i % 5)];
    const LineIndex lines(text);
    // The breaks "\r\n", "\r" and "\n" leave a long line, another long one, "short", and a long
    // last line without a break.
    ASSERT_EQ(lines.line_count(), 4u);
    for (const PositionEncoding encoding : {PositionEncoding::utf8, PositionEncoding::utf16, PositionEncoding::utf32}) {
        SCOPED_TRACE(std::string(encoding_name(encoding)));
        for (std::size_t line = 0; line < lines.line_count(); ++line) {
            const std::size_t end = lines.line_end(text, line);
            // The walk's own count of units since the line's start, built without the index so
            // that it can check it.
            std::size_t units = 0;
            for (std::size_t at = lines.line_start(line); at <= end;) {
                ASSERT_EQ(position_of(text, lines, at, encoding), (Position{line, units})) << at;
                const Offset found = offset_of(text, lines, Position{line, units}, encoding);
                ASSERT_EQ(found.offset, at) << units;
                ASSERT_FALSE(found.clamped);
                // The end is checked as a position too, but the walk must stop there: what follows
                // is a line break, or on the last line the end of the text.
                if (at == end) break;
                const auto lead = static_cast<unsigned char>(text[at]);
                // The lead byte gives a UTF-8 character's length: 0xC3 gives 2, 0xE2 gives 3 and
                // 0xF0 gives 4. This holds because `at` moves by whole characters and never stands
                // inside one.
                const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                // Inside the character: its start as a position; half a
                // surrogate pair is the character's end, clamped.
                if (length > 1) {
                    EXPECT_EQ(position_of(text, lines, at + 1, encoding), (Position{line, units}));
                }
                // Units the character takes: its bytes in UTF-8, one in UTF-32, and in UTF-16 two
                // for a four-byte character and one for the others.
                const std::size_t width = encoding == PositionEncoding::utf8    ? length
                                          : encoding == PositionEncoding::utf32 ? 1
                                                                                : (length == 4 ? 2 : 1);
                // Only a character wider than one unit has a position inside it. For the clef in
                // UTF-16, units + 1 must give the byte four further on.
                if (width > 1) {
                    const Offset inside = offset_of(text, lines, Position{line, units + 1}, encoding);
                    EXPECT_EQ(inside.offset, at + length);
                    EXPECT_TRUE(inside.clamped);
                }
                at += length;
                units += width;
            }
            // `units` is now the line's full length, so 5000 more lies past its end and must be
            // pulled back to it.
            const Offset past = offset_of(text, lines, Position{line, units + 5000}, encoding);
            EXPECT_EQ(past.offset, end);
            EXPECT_TRUE(past.clamped);
        }
    }
    // An offset past the end of the text still gives a position, on the last line.
    EXPECT_EQ(position_of(text, lines, text.size() + 10, PositionEncoding::utf16).line, 3u);
}

// Edits of every kind at every place, "\r\n" pairs made and split among
// them: the index an edit leaves is the one a new scan would build.
TEST(PositionsTest, AnEditLeavesTheIndexANewScanBuilds) {
    // The empty piece makes pure deletions. The others can join a neighbouring "\r" or "\n" to a
    // pair, or split one.
    const std::string pieces[] = {"", "\n", "\r", "\r\n", "a", "b\nc", "\n\r", "\r\r\n", "\xc3\xa9\r"};
    // A fixed seed and simple arithmetic repeat the same edits on each run, so a round number in a
    // failure can be reproduced.
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat after few steps.
        return (seed >> 16) % bound;
    };
    std::string text = "a\r\nb\rc\n\nd\r";
    LineIndex lines(text);
    for (int round = 0; round < 3000; ++round) {
        // The bound is one more than the size, so an edit may also start at the very end of the
        // text.
        const std::size_t start = next(static_cast<std::uint32_t>(text.size() + 1));
        // Removes 0 to 4 bytes and never more than remain after `start`.
        const std::size_t removed = next(static_cast<std::uint32_t>(std::min<std::size_t>(text.size() - start, 4) + 1));
        const std::string& inserted = pieces[next(std::size(pieces))];
        text.replace(start, removed, inserted);
        // Keeps the text short so that edits often meet line breaks. Cutting it is not an edit the
        // index was told of, so the index is rebuilt and the round's comparison skipped.
        if (text.size() > 200) {
            text.resize(50);
            lines.rebuild(text);
            continue;
        }
        lines.replace(text, start, removed, inserted.size());
        const LineIndex scanned(text);
        ASSERT_EQ(lines.line_count(), scanned.line_count()) << round;
        for (std::size_t line = 0; line < scanned.line_count(); ++line) {
            ASSERT_EQ(lines.line_start(line), scanned.line_start(line)) << round << " line " << line;
        }
    }
}

TEST(DocumentTest, IncrementalChangesInUtf16) {
    Document document(py::python_language(), "file:///t.py", "t.py", "/t.py", "/", "s = '\xf0\x9d\x84\x9e'\nz = 1\n", 1);
    // Replace the "z" after a line holding a surrogate pair.
    EXPECT_TRUE(document.apply_change(Range{{1, 0}, {1, 1}}, "zz", PositionEncoding::utf16));
    // Insert after the pair, inside the string: UTF-16 column 7.
    EXPECT_TRUE(document.apply_change(Range{{0, 7}, {0, 7}}, "\xc3\xa9", PositionEncoding::utf16));
    // The string's closing quote is at UTF-16 column 7: five units before the clef and two for it.
    // Counted in characters it would be 6, so a wrong count would put the "é" elsewhere.
    EXPECT_EQ(document.text(), "s = '\xf0\x9d\x84\x9e\xc3\xa9'\nzz = 1\n");
    // A range past the end is applied at the end, and said to be clamped.
    EXPECT_FALSE(document.apply_change(Range{{10, 0}, {10, 0}}, "# end\n", PositionEncoding::utf16));
    EXPECT_EQ(document.lines().line_count(), 4u);
    // A change without a range replaces the text.
    EXPECT_TRUE(document.apply_change(std::nullopt, "x = 1\n", PositionEncoding::utf16));
    EXPECT_EQ(document.text(), "x = 1\n");
    // Four changes have been applied, the clamped one among them, and each moved the revision by
    // one. It is separate from the version 1 given at the start.
    EXPECT_EQ(document.revision(), 4u);
}

TEST(DocumentTest, AnalysisIsKeptUntilTheTextOrConfigurationChanges) {
    Document document(py::python_language(), "file:///m.py", "m.py", "/m.py", "/", "x = 1\n", 1);
    const Config config;
    LintContext context(py::python_language());
    // The number 1 stands for the configuration's state. The document keeps its analysis for the
    // current text and that number, and the test tells a kept one by its unchanged address.
    const Document::Analysis* first = &document.analyse(config, 1, context);
    ASSERT_EQ(first->outcome.findings.size(), 1u);
    EXPECT_EQ(first->outcome.findings[0].code, "KELN03");
    EXPECT_EQ(&document.analyse(config, 1, context), first);
    // Asking for another configuration number gives null instead of an outdated result, and so
    // does asking after an edit below.
    EXPECT_EQ(document.current_analysis(2), nullptr);
    document.apply_change(Range{{0, 0}, {0, 1}}, "value", PositionEncoding::utf16);
    EXPECT_EQ(document.current_analysis(1), nullptr);
    // "value = 1" draws no finding where "x = 1" drew KELN03, so the empty list proves that the
    // new text was analysed.
    EXPECT_TRUE(document.analyse(config, 1, context).outcome.findings.empty());
    document.apply_change(std::nullopt, "def (:\n", PositionEncoding::utf16);
    EXPECT_TRUE(document.analyse(config, 1, context).outcome.syntax_error);
}

TEST(DocumentTest, FixIsKeptUntilTheTextOrConfigurationChanges) {
    Document document(py::python_language(), "file:///m.py", "m.py", "/m.py", "/", "if a:\n    pass\nb = 1\n", 1);
    const Config config;
    LintContext context(py::python_language());
    const FixOutcome* first = &document.fix(config, 1, context);
    // The fix puts a blank line after the "if" block. As with the analysis, the same text and
    // configuration number must give back the kept result at the same address.
    ASSERT_EQ(first->status, FixOutcome::Status::Fixed);
    EXPECT_EQ(first->text, "if a:\n    pass\n\nb = 1\n");
    EXPECT_EQ(&document.fix(config, 1, context), first);
    document.apply_change(Range{{2, 0}, {2, 1}}, "c", PositionEncoding::utf16);
    // The fixed text contains the new "c", so the result kept for the old text was not reused.
    EXPECT_EQ(document.fix(config, 1, context).text, "if a:\n    pass\n\nc = 1\n");
    document.apply_change(std::nullopt, "value = 1\n", PositionEncoding::utf16);
    // Text and configuration number have both changed, and there is nothing left to fix, so the
    // status is Unchanged.
    EXPECT_EQ(document.fix(config, 2, context).status, FixOutcome::Status::Unchanged);
}

TEST(UriQueueTest, KeepsEachUriOnceInTheOrderFirstQueued) {
    UriQueue queue;
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.push("a"));
    EXPECT_TRUE(queue.push("b"));
    // False means the URI is already waiting; it keeps its place in front of "b".
    EXPECT_FALSE(queue.push("a"));
    EXPECT_TRUE(queue.push("c"));
    queue.erase("b");
    // Removing a URI that is not queued must leave the queue as it was.
    queue.erase("never queued");
    EXPECT_TRUE(queue.push("b")); // queued again after its removal: now last
    std::vector<std::string> order;
    while (!queue.empty()) {
        order.push_back(queue.front());
        queue.pop();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(queue.push("a"));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    // True again: clear() also forgets which URIs were queued, or "a" would be turned away as a
    // duplicate.
    EXPECT_TRUE(queue.push("a"));
    EXPECT_EQ(queue.size(), 1u);
}

TEST(ActionsTest, MinimalEdit) {
    // Equal texts give no edit at all, not an empty one.
    EXPECT_FALSE(minimal_edit("same", "same"));
    const auto apply = [](std::string text, const ByteEdit& edit) {
        // An edit replaces the bytes from start up to, but not including, end.
        return text.replace(edit.start, edit.end - edit.start, edit.replacement);
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\nb\n", "a\n\nb\n"},
        {"abc", ""},
        {"", "abc"},
        {"x = '\xc3\xa9'", "x = '\xc3\xa8'"}, // differ inside a character
        {"aaaa", "aa"},
    };
    for (const auto& [before, after] : cases) {
        const std::optional<ByteEdit> edit = minimal_edit(before, after);
        ASSERT_TRUE(edit);
        EXPECT_EQ(apply(before, *edit), after);
        // Cut at character boundaries.
        EXPECT_NE(static_cast<unsigned char>(before[std::min(edit->start, before.size() - 1)]) & 0xC0, 0x80u);
    }
    // "é" and "è" share their first byte at offset 5 and differ at 6; the edit has to start at 5
    // to replace the whole character.
    EXPECT_EQ(minimal_edit("x = '\xc3\xa9'", "x = '\xc3\xa8'")->start, 5u);
}

TEST(ActionsTest, SilenceEdit) {
    struct Case {
        std::string text;
        std::size_t line;
        std::optional<std::string> expected; // the text after the edit
    };
    // The rows set the rules: a code joins an existing "nokel" list after a comma, trailing spaces
    // give way to a new comment, and the line's own break is kept. "nokel" counts only at the
    // start of a comment, so "note on nokel" gets a second comment. An empty line gets one without
    // the two leading spaces.
    const std::vector<Case> cases = {
        {"x = 1\n", 1, "x = 1  # nokel: KELN03\n"},
        {"x = 1   \r\n", 1, "x = 1  # nokel: KELN03\r\n"},
        {"x = 1  # nokel: KELF01\n", 1, "x = 1  # nokel: KELF01,KELN03\n"},
        {"x = 1  # NOKEL:KELF01   \n", 1, "x = 1  # NOKEL:KELF01,KELN03   \n"},
        {"x = 1  # type: ignore\n", 1, "x = 1  # type: ignore  # nokel: KELN03\n"},
        {"x = 1  # nokel: KELF01  # type: ignore\n", 1, "x = 1  # nokel: KELF01,KELN03  # type: ignore\n"},
        {"x = 1  # type: ignore  # nokel:A\n", 1, "x = 1  # type: ignore  # nokel:A,KELN03\n"},
        {"x = 1  # note on nokel: A\n", 1, "x = 1  # note on nokel: A  # nokel: KELN03\n"},
        {"y = 2\nx = 1", 2, "y = 2\nx = 1  # nokel: KELN03"},
        {"\n", 1, "# nokel: KELN03\n"},
        // A "#" in a string is no comment.
        {"x = '# nokel: A'\n", 1, "x = '# nokel: A'  # nokel: KELN03\n"},
        // No comment can end a line inside a string or before a continuation.
        {"x = '''a\nb'''\n", 1, std::nullopt},
        {"x = 1 + \\\n    2\n", 1, std::nullopt},
        {"x = (\n", 1, std::nullopt}, // does not tokenize
        {"x = 1\n", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ByteEdit> edit = silence_edit(c.text, c.line, "KELN03");
        // Some rows expect no edit, so presence is compared first; the next line then skips what
        // only applies to an edit.
        ASSERT_EQ(edit.has_value(), c.expected.has_value());
        if (!edit) continue;
        std::string after = c.text;
        after.replace(edit->start, edit->end - edit->start, edit->replacement);
        EXPECT_EQ(after, *c.expected);
        // The comment silences what it names: no KELN03 is left on the line.
        LintContext context(py::python_language());
        // Lints the edited text afresh with the default configuration, so the comment is tested
        // against the linter that has to honour it, not only as a string.
        const LintOutcome outcome = lint_text(py::python_language(), Config(), "m.py", "/m.py", after, context);
        for (const Violation& finding : outcome.findings) {
            EXPECT_FALSE(finding.code == "KELN03" && finding.line == c.line) << after;
        }
    }
}

// One silencer answers for every line of its text, in any order, as the
// code actions of a whole document ask it.
TEST(ActionsTest, OneSilencerForEveryLine) {
    const std::string text = "x = 1\ny = '''a\nb'''  # c\nz = 2  # nokel: A\n\nw = 1 + \\\n    2\n";
    const std::vector<std::optional<std::string>> expected = {
        "x = 1  # nokel: KELN03\n",
        std::nullopt, // inside a string
        "b'''  # c  # nokel: KELN03\n",
        "z = 2  # nokel: A,KELN03\n",
        "# nokel: KELN03\n",
        std::nullopt, // before a continuation
        "    2  # nokel: KELN03\n",
    };
    const LineSilencer silencer(text);
    const LineIndex lines(text);
    // Runs from the last line to the first, so answers cannot depend on asking in order. Counting
    // from 1 lets the unsigned counter stop at 0 without wrapping.
    for (std::size_t line = expected.size(); line >= 1; --line) {
        SCOPED_TRACE(line);
        const std::optional<ByteEdit> edit = silencer.edit(line, "KELN03");
        ASSERT_EQ(edit.has_value(), expected[line - 1].has_value());
        if (!edit) continue;
        std::string after = text;
        after.replace(edit->start, edit->end - edit->start, edit->replacement);
        const std::size_t start = lines.line_start(line - 1);
        const std::size_t next = lines.line_start(line) + after.size() - text.size();
        EXPECT_EQ(after.substr(start, next - start), *expected[line - 1]);
    }
    // Lines are numbered from 1; 0 and numbers past the end get no edit.
    EXPECT_FALSE(silencer.edit(0, "KELN03"));
    EXPECT_FALSE(silencer.edit(99, "KELN03"));
}

// ---------------------------------------------------------------- the server in process

class Recorder final : public jsonrpc::Output {
public:
    bool write(std::string_view bytes) override {
        bytes_.append(bytes);
        return true;
    }
    // The messages written since the last call.
    std::vector<Json> take() {
        // A new decoder for each call, and the bytes are then dropped, so take() must be called
        // only when whole messages have been written. Here it follows a receive() that has
        // returned.
        jsonrpc::FrameDecoder decoder(jsonrpc::Framing::content_length);
        decoder.feed(bytes_);
        bytes_.clear();
        std::vector<Json> messages;
        while (auto frame = decoder.next()) {
            messages.push_back(Json::parse(frame->text));
            // Every message is written as the library writes it, also those
            // put together a piece at a time.
            EXPECT_EQ(frame->text, messages.back().dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        return messages;
    }

private:
    std::string bytes_;
};

// A server in process whose root directory is not expected to exist, so the documents are named by
// URI and their text comes only from the messages. send() is the single way in for most tests.
class ServerTest : public ::testing::Test {
protected:
    ServerTest() : server_(py::python_language(), output_, "/nonexistent-kel-test") {}

    // Adds the "jsonrpc" member, so tests leave it out, and returns whatever this message caused:
    // responses, published diagnostics and log messages alike. It relies on the server having
    // written them before receive() returns.
    std::vector<Json> send(const Json& message) {
        Json full = message;
        full["jsonrpc"] = "2.0";
        server_.connection().receive(full.dump());
        return output_.take();
    }
    // Goes through the handshake that has to come before other requests. The replies are taken by
    // send() and dropped here, so they do not show up in a test's later results.
    void initialize(Json capabilities = Json::object()) {
        send({{"id", 0}, {"method", "initialize"},
              {"params", {{"rootUri", "file:///nonexistent-kel-test"}, {"capabilities", capabilities}}}});
        send({{"method", "initialized"}, {"params", Json::object()}});
    }
    std::vector<Json> open(const std::string& uri, const std::string& text, const std::string& language = "python") {
        return send({{"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", uri}, {"languageId", language}, {"version", 1}, {"text", text}}}}}});
    }

    Recorder output_;
    // After output_, which it writes to and which therefore has to be built first.
    Server server_;
};

TEST_F(ServerTest, LifecycleAndErrors) {
    // Before initialize: requests are refused, notifications dropped.
    std::vector<Json> out = send({{"id", 1}, {"method", "textDocument/hover"}, {"params", Json::object()}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["error"]["code"], jsonrpc::code::server_not_initialized);
    EXPECT_TRUE(open("file:///nonexistent-kel-test/a.py", "x = 1\n").empty());

    out = send({{"id", 2}, {"method", "initialize"},
                {"params", {{"capabilities", {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}}}}}});
    ASSERT_EQ(out.size(), 1u);
    // The client offers both encodings, utf-8 first, and the server answers with the one it will
    // use for positions.
    EXPECT_EQ(out[0]["result"]["capabilities"]["positionEncoding"], "utf-8");
    // A second initialize is refused, and the error leaves the server running for the requests
    // below.
    EXPECT_EQ(send({{"id", 3}, {"method", "initialize"}, {"params", Json::object()}})[0]["error"]["code"],
              jsonrpc::code::invalid_request);
    EXPECT_EQ(send({{"id", 4}, {"method", "kel/unknown"}})[0]["error"]["code"], jsonrpc::code::method_not_found);
    EXPECT_TRUE(send({{"method", "kel/unknownNotification"}}).empty());

    // Wrong parameters: an error response for a request, a logged message
    // for a notification; the server goes on.
    EXPECT_EQ(send({{"id", 5}, {"method", "textDocument/hover"}, {"params", {{"position", 3}}}})[0]["error"]["code"],
              jsonrpc::code::invalid_params);
    out = send({{"method", "textDocument/didChange"}, {"params", {{"textDocument", 7}}}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["method"], "window/logMessage");
    out = send({{"method", "textDocument/didChange"},
                {"params", {{"textDocument", {{"uri", "file:///nowhere.py"}, {"version", 2}}}, {"contentChanges", Json::array()}}}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0]["params"]["message"].get<std::string>().find("not open"), std::string::npos);

    // The status is 1 until a shutdown has been asked for and 0 after it, so ending without a
    // shutdown shows as a failure.
    EXPECT_EQ(server_.exit_status(), 1);
    EXPECT_EQ(send({{"id", 6}, {"method", "shutdown"}})[0]["result"], nullptr);
    // After the shutdown a hover is refused with invalid_request, not with the code used before
    // initialize.
    EXPECT_EQ(send({{"id", 7}, {"method", "textDocument/hover"}, {"params", Json::object()}})[0]["error"]["code"],
              jsonrpc::code::invalid_request);
    EXPECT_EQ(server_.exit_status(), 0);
}

TEST_F(ServerTest, DiagnosticsFollowTheLatestText) {
    initialize();
    const std::string uri = "file:///nonexistent-kel-test/pkg/m%C3%A9.py";
    std::vector<Json> out = open(uri, "s = '\xf0\x9d\x84\x9e'; q = 1\n");
    ASSERT_EQ(out.size(), 1u);
    const Json& published = out.back();
    EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(published["params"]["uri"], uri);
    EXPECT_EQ(published["params"]["version"], 1);
    const Json& diagnostics = published["params"]["diagnostics"];
    // One finding for "s" and one for "q", in the order of the text, so index 1 is "q".
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[1]["code"], "KELN03");
    EXPECT_EQ(diagnostics[1]["source"], "kel");
    EXPECT_EQ(diagnostics[1]["severity"], 2);
    // "q" follows the surrogate pair: UTF-16 column 10, not 9 characters.
    EXPECT_EQ(diagnostics[1]["range"]["start"], (Json{{"line", 0}, {"character", 10}}));

    // Replaces the single unit at UTF-16 columns 10 to 11, the "q", by "quiet".
    Json change1 = Json::parse(R"({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": "file:///nonexistent-kel-test/pkg/m%C3%A9.py", "version": 2},
        "contentChanges": [{"range": {"start": {"line": 0, "character": 10}, "end": {"line": 0, "character": 11}},
                            "text": "quiet"}]}})");
    Json change2 = change1;
    // The copy shares the document's URI but gets the next version and, having no range, replaces
    // the whole text.
    change2["params"]["textDocument"]["version"] = 3;
    change2["params"]["contentChanges"] = Json::parse(R"([{"text": "def (:\n"}])");
    // The protocol has no batches: an array is one invalid request.
    server_.connection().receive(Json::array({change1, change2}).dump());
    out = output_.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["error"]["code"], jsonrpc::code::invalid_request);

    out = send(change1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["params"]["version"], 2);
    // Only the finding for "s" is left. Version 2 is accepted here, as the refused array had
    // applied neither change.
    EXPECT_EQ(out[0]["params"]["diagnostics"].size(), 1u);
    out = send(change2);
    ASSERT_EQ(out.size(), 1u);
    const Json& syntax = out[0]["params"]["diagnostics"];
    ASSERT_EQ(syntax.size(), 1u);
    // Severity 1 is an error in the protocol and 2 a warning. A syntax error comes alone and
    // without a rule code.
    EXPECT_EQ(syntax[0]["severity"], 1);
    EXPECT_FALSE(syntax[0].contains("code"));

    out = send({{"method", "textDocument/didClose"}, {"params", {{"textDocument", {{"uri", uri}}}}}});
    ASSERT_EQ(out.size(), 1u);
    // Closing publishes an empty list, which makes the client clear what it still shows for the
    // document.
    EXPECT_TRUE(out[0]["params"]["diagnostics"].empty());
    // Other languages are not checked, and their changes are no errors.
    EXPECT_TRUE(open("file:///nonexistent-kel-test/notes.txt", "x = 1\n", "plaintext").empty());
    EXPECT_TRUE(send({{"method", "textDocument/didChange"},
                      {"params", {{"textDocument", {{"uri", "file:///nonexistent-kel-test/notes.txt"}, {"version", 2}}},
                                  {"contentChanges", {{{"text", "y = 2\n"}}}}}}})
                    .empty());
    // The path has no ".py" ending; the language given on opening is what gets it checked.
    EXPECT_EQ(open("file:///nonexistent-kel-test/script", "x = 1\n").size(), 1u);
}

TEST_F(ServerTest, PullDiagnosticsCodeActionsAndHover) {
    // The client says that it can ask for diagnostics, which turns off publishing them on opening.
    initialize({{"textDocument", {{"diagnostic", Json::object()}}}});
    const std::string uri = "file:///nonexistent-kel-test/tests/test_a.py";
    const std::string text = "if True:\n    pass\nvalue = 1\n";
    EXPECT_TRUE(open(uri, text).empty()); // pulled, not pushed
    const Json pull = {{"id", 1}, {"method", "textDocument/diagnostic"}, {"params", {{"textDocument", {{"uri", uri}}}}}};
    Json report = send(pull)[0]["result"];
    EXPECT_EQ(report["kind"], "full");
    ASSERT_EQ(report["items"].size(), 1u);
    EXPECT_EQ(report["items"][0]["code"], "KELF01");
    Json again = pull;
    // Sends back the id of the last report. The text has not changed, so the answer is a short
    // "unchanged" instead of the list.
    again["params"]["previousResultId"] = report["resultId"];
    EXPECT_EQ(send(again)[0]["result"]["kind"], "unchanged");

    const auto position = [](int line, int character) { return Json{{"line", line}, {"character", character}}; };
    const Json document = {{"uri", uri}};
    const auto code_actions = [&](int id, const Json& only) {
        Json context = {{"diagnostics", Json::array()}};
        // Left out when null, since a missing "only" asks for actions of all kinds.
        if (!only.is_null()) context["only"] = only;
        Json params = {{"textDocument", document}, {"context", context}};
        // An empty range, a bare cursor inside "value = 1" on the third line, is enough to find
        // the actions for that line.
        params["range"] = {{"start", position(2, 3)}, {"end", position(2, 3)}};
        return send({{"id", id}, {"method", "textDocument/codeAction"}, {"params", params}})[0]["result"];
    };
    Json actions = code_actions(2, nullptr);
    std::vector<std::string> kinds;
    for (const Json& action : actions) kinds.push_back(action["kind"]);
    // The finding gives two quick fixes, repairing it and silencing it, followed by the action
    // that fixes the whole document.
    EXPECT_EQ(kinds, (std::vector<std::string>{"quickfix", "quickfix", "source.fixAll.kel"}));
    EXPECT_EQ(actions[0]["edit"]["changes"][uri][0]["newText"], "\n");
    EXPECT_EQ(actions[1]["title"], "Silence KELF01 on this line");
    actions = code_actions(3, Json::array({"source.fixAll"}));
    // Kinds are a hierarchy split at dots: asking for "source.fixAll" also matches
    // "source.fixAll.kel", but not the quick fixes.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["kind"], "source.fixAll.kel");

    const auto hover = [&](int id, int line) {
        Json params = {{"textDocument", document}};
        params["position"] = position(line, 1);
        return send({{"id", id}, {"method", "textDocument/hover"}, {"params", params}})[0]["result"];
    };
    const Json page = hover(4, 2);
    EXPECT_EQ(page["contents"]["kind"], "markdown");
    EXPECT_NE(page["contents"]["value"].get<std::string>().find("KELF01"), std::string::npos);
    // There is no finding on the first line, so the hover result is null and not an empty page.
    EXPECT_EQ(hover(5, 0), nullptr);
}

// The nearest configuration from the document's own directory applies:
// its selection, and its excludes, which leave a document without
// diagnostics.
TEST_F(ServerTest, ConfigurationOfTheDocumentsDirectory) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kel-lsp-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sub");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the server looks for it.
    std::ofstream(root / ".kel.toml") << "select = [\"KELF01\"]\nexclude = [\"skipped.py\"]\n";
    std::ofstream(root / "sub" / ".kel.toml") << "select = [\"KELN03\"]\n";
    initialize();
    const std::string text = "if True:\n    pass\nx = 1\n";
    const auto codes_of = [&](const std::filesystem::path& file) {
        std::vector<std::string> codes;
        for (const Json& message : open("file://" + file.string(), text)) {
            for (const Json& diagnostic : message["params"]["diagnostics"]) codes.push_back(diagnostic["code"]);
        }
        return codes;
    };
    EXPECT_EQ(codes_of(root / "top.py"), std::vector<std::string>{"KELF01"});
    // Only KELN03: the nearer file replaces the one above it. Were the two selections joined,
    // KELF01 would be listed too.
    EXPECT_EQ(codes_of(root / "sub" / "inner.py"), std::vector<std::string>{"KELN03"});
    EXPECT_TRUE(codes_of(root / "skipped.py").empty());
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace kel::lsp
