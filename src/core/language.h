// The record through which a language front end plugs into the core.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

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
};

// Findings of one file, or the failure message when it cannot be parsed.
using CheckResult = std::variant<Violations, std::string>;

struct Language {
    std::span<const std::string_view> extensions; // without the dot: {"py"}
    std::span<const RuleInfo> rules;              // catalogue order
    std::span<const std::string_view> default_codes;
    // path as discovered, full text, resolved configuration
    CheckResult (*check)(std::string_view path, std::string_view text, const Config& config);
    // text and the findings selected for the file; returns the new text, or
    // nothing when the fix would change what the program means (the file
    // must then be left as it is)
    std::optional<std::string> (*fix)(std::string_view text, const Violations& violations);
};

} // namespace kel
