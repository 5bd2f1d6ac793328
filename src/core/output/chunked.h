// Output written in pieces: a format appends to one buffer, which goes to
// the sink each time it passes a few hundred KiB, so that no format holds
// its whole output.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/output/output.h"

namespace kel::output {

class ChunkedText {
public:
    explicit ChunkedText(const TextSink& sink) : sink_(sink) { text_.reserve(kChunk + 4096); }
    ChunkedText(const ChunkedText&) = delete;
    ChunkedText& operator=(const ChunkedText&) = delete;

    // The buffer, for appending to in place.
    std::string& text() { return text_; }
    ChunkedText& operator+=(std::string_view piece) {
        text_ += piece;
        return *this;
    }
    ChunkedText& operator+=(char ch) {
        text_ += ch;
        return *this;
    }
    // Hands the buffer on once it is large: called between pieces, so that
    // the sink sees whole pieces.
    void piece_done() {
        if (text_.size() >= kChunk) flush();
    }
    // Hands on what is left (nothing when nothing is).
    void finish() {
        if (!text_.empty()) flush();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;

    void flush() {
        sink_(text_);
        text_.clear();
    }

    const TextSink& sink_;
    std::string text_;
};

using Streamer = void (*)(std::span<const FileFindings>, const OutputContext&, const TextSink&);

// What `stream` hands on, as one text.
std::string collected(Streamer stream, std::span<const FileFindings> files, const OutputContext& context);

} // namespace kel::output
