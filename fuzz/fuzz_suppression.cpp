// Suppression comments: every line of the input is recorded as a comment
// of that line, then findings of every rule on every line go through the
// filter, which must keep an ordered subset and be stable when applied
// twice.
#include <string>

#include "core/suppression.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kCodes[] = {"KELD01", "KELF01", "KELF05", "KELN03", "KELS01", "KELT04"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    std::string_view text = fuzz::as_text(data, size);
    Suppressions suppressions;
    std::size_t line = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        suppressions.record(text.substr(0, end), line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        ++line;
    }

    Violations findings;
    for (std::size_t l = 0; l <= line + 1; ++l) {
        for (const std::string_view code : kCodes) {
            Violation v;
            v.path = "a.py";
            v.code = code;
            v.message = "message";
            v.line = l;
            v.column = 1;
            findings.push_back(std::move(v));
        }
    }
    const Violations kept = suppressions.filter(findings);
    fuzz::require(kept.size() <= findings.size(), "the filter only drops findings");
    std::size_t next = 0;
    for (const Violation& v : kept) {
        while (next < findings.size() && (findings[next].line != v.line || findings[next].code != v.code)) ++next;
        fuzz::require(next < findings.size(), "the filter keeps the findings' order");
        ++next;
    }
    fuzz::require(suppressions.filter(kept).size() == kept.size(), "filtering twice drops nothing more");
    if (suppressions.whole_file()) fuzz::require(kept.empty(), "a whole-file directive silences everything");
    return 0;
}
