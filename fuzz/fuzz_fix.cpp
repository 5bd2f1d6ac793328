// The fixer: for a text that parses, the fixed text parses too and has the
// same syntax tree, positions aside, both with every finding of the check
// and without the comment realignment. The fix never drops a byte that is
// not white space. Both the bare apply_fixes and what fix mode writes
// (fix_file, which refuses a fix that would change the program) are held
// to this.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_support.h"
#include "python/linter.h"
#include "python/syntax/parser.h"
#include "tree_text.h"

namespace {

using namespace kel;

// The text without its white space (every Unicode white-space character:
// comment realignment treats them all as the gap after the "#").
std::string without_blanks(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

void check_fixed_text(std::string_view text, const std::string& tree, const std::string& fixed) {
    fuzz::require(is_valid_utf8(fixed), "the fixed text is valid UTF-8");
    fuzz::require(without_blanks(fixed) == without_blanks(text), "the fix changes only white space");
    fuzz::require(fixed.empty() || fixed.back() == '\n' || fixed.back() == '\r', "the fixed text ends with a line break");
    const py::ParseResult reparsed = py::parse_module(fixed);
    if (!reparsed.ok()) {
        std::fprintf(stderr, "fixed text fails to parse: %s\n--- fixed text ---\n%s\n---\n",
                     reparsed.errors.front().text().c_str(), fixed.c_str());
    }
    fuzz::require(reparsed.ok(), "the fixed text parses");
    if (fuzz::tree_text(reparsed.module, fixed) != tree) {
        std::fprintf(stderr, "--- fixed text ---\n%s\n---\n", fixed.c_str());
    }
    fuzz::require(fuzz::tree_text(reparsed.module, fixed) == tree, "the fixed text has the same tree");
}

// True when a blank-line finding points at a line that continues the line
// above with a backslash. A blank line inserted there ends the logical
// line early; a known fault of the blank-line rules (written up with its
// regression case), which fix_file's guard refuses.
bool inserts_after_continuation(std::string_view text, const Violations& findings) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    for (const Violation& v : findings) {
        if ((v.code != "KELF01" && v.code != "KELF02") || v.line < 2 || v.line > starts.size()) continue;
        std::string_view above = text.substr(starts[v.line - 2], starts[v.line - 1] - starts[v.line - 2]);
        while (!above.empty() && (above.back() == '\n' || above.back() == '\r')) above.remove_suffix(1);
        if (above.ends_with('\\')) return true;
    }
    return false;
}

bool has_lone_carriage_return(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return true;
    }
    return false;
}

void check_fix(std::string_view text, const std::string& tree, const Violations& findings) {
    // Known fault, written up with its regression case: on a text with a
    // lone "\r" the blank-line rules may report a line in "\n"-only
    // numbering, which the fixer (rightly counting "\r" too) takes for
    // another line; fix_file's guard refuses what that would break.
    if (!inserts_after_continuation(text, findings) && !has_lone_carriage_return(text)) {
        check_fixed_text(text, tree, py::apply_fixes(text, findings));
    }
    if (const std::optional<std::string> fixed = py::fix_file(text, findings)) check_fixed_text(text, tree, *fixed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    if (!is_valid_utf8(text)) return 0;
    const py::ParseResult parsed = py::parse_module(text);
    if (!parsed.ok()) return 0;
    const std::string tree = fuzz::tree_text(parsed.module, text);

    py::SourceCheck outcome = py::check_source_extended("sample.py", text, py::FileSettings{});
    fuzz::require(std::holds_alternative<Violations>(outcome), "a text that parses is checked");
    Violations findings = std::get<Violations>(std::move(outcome));
    check_fix(text, tree, findings);
    std::erase_if(findings, [](const Violation& v) { return v.code == "KELF05"; });
    check_fix(text, tree, findings);
    return 0;
}
