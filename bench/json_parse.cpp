// Which JSON library reads a large didChange faster: the whole text of a
// 5,000-line file sent as one full-text change, parsed and its text taken
// out, by nlohmann-json (what the servers use) and by simdjson.
// Usage: kel_json_parse FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace {

// Calls the parse callable once per round, timing each call separately, and takes the median so
// that a few slow rounds do not skew the figure.
template <class Parse>
double median_microseconds(int rounds, Parse parse) {
    std::vector<double> times;
    // Summing and then testing the returned sizes keeps the parse results in use, so the optimizer
    // cannot discard the work being timed.
    std::size_t total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        total += parse();
        // The clock is read before push_back runs, so growth of the vector is not timed;
        // destroying the parse's locals is.
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    if (total == 0) std::puts("(nothing parsed)");
    // For an even count this is the upper middle value: 2000 rounds give index 1000.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kel_json_parse FILE [ROUNDS]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    const nlohmann::json message = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", "file:///work/edited.py"}, {"version", 2}}},
          {"contentChanges", nlohmann::json::array({{{"text", read.str()}}})}}}};
    // Dumping escapes quotes and line breaks, so both parsers must also unescape the text.
    const std::string body = message.dump();

    const double nlohmann_us = median_microseconds(rounds, [&] {
        const nlohmann::json parsed = nlohmann::json::parse(body);
        const std::string text = parsed["params"]["contentChanges"][0]["text"].get<std::string>();
        return text.size();
    });
    // Kept across rounds so that its buffers are reused.
    simdjson::ondemand::parser parser;
    // simdjson may read past the end of its input, so it needs this padded copy, made once outside
    // the timing.
    const simdjson::padded_string padded(body);
    const double simdjson_us = median_microseconds(rounds, [&] {
        simdjson::ondemand::document document = parser.iterate(padded);
        std::string_view view = document["params"]["contentChanges"].at(0)["text"].get_string();
        // The view points into the parser's buffer; copying it matches the owned string the
        // nlohmann side produces.
        const std::string text(view);
        return text.size();
    });
    std::printf("didChange of %zu bytes (%zu bytes of text), median of %d rounds:\n", body.size(),
                read.str().size(), rounds);
    std::printf("  nlohmann-json  %8.1f us\n  simdjson       %8.1f us\n", nlohmann_us, simdjson_us);
    return 0;
}
