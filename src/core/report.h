// The lint report and the `docs` output.
#pragma once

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

// `kel docs [CODES]`: appends the listing or the requested pages to `out`
// and one line per unknown code to `err`; returns the exit status.
int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err);

} // namespace kel
