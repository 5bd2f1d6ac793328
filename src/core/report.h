// The lint report and the `docs` output.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/language.h"
#include "core/violation.h"

namespace kel {

// File path -> source text, for the excerpts of the report.
using SourceMap = std::unordered_map<std::string, std::string>;

// The findings' codes, sorted bytewise, without duplicates.
std::vector<std::string_view> distinct_codes(const Violations& violations);

// Appends the per-code summary table.
void write_summary_table(std::string& out, const Violations& violations, std::span<const std::string_view> codes,
                         std::span<const RuleInfo> rules);

// The whole report for a non-empty list of findings.
std::string build_report(const Violations& violations, const SourceMap& sources, std::span<const RuleInfo> rules);

// Receives the docs output piece by piece: a standard-output text, or a
// standard-error line when `is_error` is set.
using DocsSink = std::function<void(std::string_view text, bool is_error)>;

// `kel docs [CODES]`: hands `sink` the listing, or each requested page and
// one line per unknown code in the order of the codes; returns the exit
// status.
int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, const DocsSink& sink);

// The same, appending the standard-output texts to `out` and the error
// lines to `err`.
int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err);

} // namespace kel
