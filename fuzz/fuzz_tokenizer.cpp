// The tokenizer on arbitrary bytes: no crash, and every token lies inside
// the text, in source order.
#include "fuzz_support.h"
#include "python/syntax/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    const std::string_view text = fuzz::as_text(data, size);
    const py::TokenizeResult result = py::tokenize(text);
    // Starts may repeat but not go back, so a zero-width token at the start of the next one
    // passes. Overlap is not tested: 0 to 5 followed by 3 to 6 is accepted.
    std::uint32_t previous_start = 0;
    for (const py::Token& token : result.tokens) {
        fuzz::require(token.start <= token.end && token.end <= text.size(), "token range inside the text");
        fuzz::require(token.start >= previous_start, "tokens in source order");
        previous_start = token.start;
    }
    for (const py::SyntaxError& error : result.errors) {
        fuzz::require(error.range.start <= error.range.end && error.range.end <= text.size(),
                      "error range inside the text");
        fuzz::require(!error.message.empty(), "error has a message");
    }
    // The end marker is demanded only when no error was reported. Empty input is included: without
    // errors it must still yield that one token.
    if (result.errors.empty()) {
        fuzz::require(!result.tokens.empty() && result.tokens.back().kind == py::TokenKind::EndMarker,
                      "a clean token list ends with the end marker");
    }
    return 0;
}
