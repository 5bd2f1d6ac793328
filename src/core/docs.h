// The `docs` output: the rule listing and the rules' pages.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/language.h"

namespace kel {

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
