// The record through which a language front end plugs into the core.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/violation.h"

namespace kel {

struct Config;

// One row of the rule catalogue; all texts are static.
struct RuleInfo {
    std::string_view code;
    std::string_view doc;      // Markdown page, ends with a newline
    std::string_view fix_hint; // imperative phrase without a final period
    std::string_view summary;  // one sentence with its period
    std::string_view rationale;
    std::string_view title = {}; // the page's heading after "<code> - "
    bool default_on = false;     // reported when no `select` is configured
    bool fixable = false;        // the `fix` entry resolves its findings
};

// The findings of one file that was checked, and the front end's index of
// its lines when it made one.
struct CheckedFile {
    CheckedFile() = default;
    // Implicit, so that a front end may return its findings alone.
    CheckedFile(Violations found) { finding_lists.push_back(std::move(found)); }

    // The findings in order: those of each list in turn. A front end whose
    // rules each make a list hands the lists on as they are, so that no
    // finding is moved into one list on its way to the report.
    std::vector<Violations> finding_lists;
    // Where each line begins, lines ending after "\n", "\r\n" and a "\r"
    // that no "\n" follows (the first at 0, one past the last break
    // included), so that the report
    // finds the lines its findings show without a scan of the text; empty
    // leaves the scan to the report.
    std::vector<std::uint32_t> line_starts;

    std::size_t finding_count() const {
        std::size_t count = 0;
        for (const Violations& list : finding_lists) count += list.size();
        return count;
    }

    // All the findings in one list, in order.
    Violations join() && {
        if (finding_lists.size() == 1) return std::move(finding_lists.front());
        Violations all;
        all.reserve(finding_count());
        for (Violations& list : finding_lists) {
            for (Violation& violation : list) all.push_back(std::move(violation));
        }
        return all;
    }
};

// Why a text cannot be checked: the first syntax error, with its byte range
// [start, end) and the same range as 1-based lines and character columns
// (the end exclusive), counted as a finding's position is.
struct SourceError {
    std::string message; // e.g. "Expected an expression"
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t end_line = 0;
    std::size_t end_column = 0;

    // "{message} at byte range {start}..{end}"
    std::string text() const;
};

// A checked file, or why it cannot be checked.
using CheckResult = std::variant<CheckedFile, SourceError>;

// What a front end keeps from one check to the next for one caller: buffers
// sized by the texts seen so far. A caller (one run, one open document)
// owns one and hands it to each check; two callers never share one.
class CheckState {
public:
    virtual ~CheckState() = default;
};

struct Language {
    std::span<const std::string_view> extensions; // without the dot: {"py"}
    std::span<const RuleInfo> rules;              // catalogue order
    std::span<const std::string_view> default_codes;
    // path as discovered, full text, resolved configuration, the caller's
    // state from `make_state` (null when the front end has none or the
    // caller keeps none: the check then works with buffers of its own), and
    // which rules to run: one flag per row of `rules`, in catalogue order
    // (empty runs every rule). A rule that is not run makes no finding; the
    // caller still keeps only the findings of enabled codes.
    CheckResult (*check)(std::string_view path, std::string_view text, const Config& config, CheckState* state,
                         std::span<const bool> enabled);
    // text and the findings selected for the file; returns the new text, or
    // nothing when the fix would change what the program means (the file
    // must then be left as it is)
    std::optional<std::string> (*fix)(std::string_view text, const Violations& violations);
    // Makes a caller's state for `check`; null for a front end that keeps none.
    std::unique_ptr<CheckState> (*make_state)() = nullptr;
};

} // namespace kel
