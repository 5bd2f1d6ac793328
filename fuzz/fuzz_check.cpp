// The whole check of one file, as the lint loop runs it on a text that was
// read: parse, all 21 rules, suppression, then the report for the findings.
// Every finding must point into the text.
#include <string>

#include "core/report.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "python/catalogue.h"
#include "python/linter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel;
    if (size == 0) return 0;
    // The first byte picks the path (a test module or not) and small line
    // limits, so that the size rules fire too.
    const std::uint8_t choice = data[0];
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    if (!is_valid_utf8(text)) return 0; // the reader refuses it before any check
    const std::string path = (choice & 1) != 0 ? "pkg/tests/test_sample.py" : "pkg/sample.py";
    py::FileSettings settings;
    settings.module_line_limit = (choice >> 1) & 7;
    settings.test_module_line_limit = (choice >> 4) & 7;
    if ((choice & 0x80) != 0) settings.action_verbs = {"frobnicate", "Sample"};

    py::SourceCheck outcome = py::check_source_extended(path, text, settings);
    if (auto* error = std::get_if<py::SyntaxError>(&outcome)) {
        fuzz::require(!error->text().empty(), "a syntax error has a text");
        return 0;
    }
    const Violations& findings = std::get<Violations>(outcome);
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
    for (const Violation& v : findings) {
        fuzz::require(v.path == path, "finding names the checked path");
        fuzz::require(v.code.size() == 6 && v.code.starts_with("KEL"), "finding has a rule code");
        fuzz::require(!v.message.empty(), "finding has a message");
        fuzz::require(v.line >= 1 && v.line <= lines, "finding line inside the text");
        fuzz::require(v.column >= 1, "finding column is 1-based");
    }
    if (findings.empty()) return 0;
    SourceMap sources;
    sources.emplace(path, std::string(text));
    const std::string report = build_report(findings, sources, py::rule_catalogue());
    fuzz::require(!report.empty(), "a report for findings is not empty");
    fuzz::require(is_valid_utf8(report), "the report is valid UTF-8");
    return 0;
}
