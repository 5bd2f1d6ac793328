/*
 * Runs a language front end over one text and turns what it returns into a lint result or a fixed
 * text. Both entry points go through check_text, which works out the rule flags for the file,
 * hands them to the front end and then drops findings whose code is not enabled. The context
 * carries the flags, the configuration they came from and the front end's buffers from one file to
 * the next. A syntax error skips filtering and ends either path early, with no findings.
 */
#include "core/lint.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/config.h"

namespace kel {

std::string SourceError::text() const { return fmt::format("{} at byte range {}..{}", message, start, end); }

LintContext::LintContext(const Language& language)
    : default_codes_(language.default_codes), rules_(language.rules),
      state_(language.make_state ? language.make_state() : nullptr),
      enabled_(std::make_unique<bool[]>(language.rules.size())) {}

LintContext::~LintContext() = default;

// Needed before a configuration is changed in place or another is put at the same address, since
// use() tells configurations apart by address alone.
void LintContext::forget_configuration() {
    config_ = nullptr;
    enabled_known_ = false;
}

// Prepares what depends on the configuration but not on the file: which rules are selected, and
// for each per-file entry which of those it would turn off.
void LintContext::use(const Config& config) {
    if (config_ == &config) return;
    forget_configuration();
    config_ = &config;
    per_file_ = !config.per_file_ignore_patterns.empty();
    selected_.assign(rules_.size(), false);
    for (std::size_t i = 0; i < rules_.size(); ++i) selected_[i] = config.is_code_selected(rules_[i].code, default_codes_);
    ignored_by_entry_.clear();
    for (const PerFileIgnore& entry : config.per_file_ignore_patterns) {
        // An entry gets a list even when it stays empty, so that index e here and in
        // per_file_ignore_patterns means the same entry.
        std::vector<std::size_t>& ignored = ignored_by_entry_.emplace_back();
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            const bool matched = std::any_of(entry.selectors.begin(), entry.selectors.end(), [&](const std::string& selector) {
                return selector_matches(selector, rules_[i].code);
            });
            if (selected_[i] && matched) ignored.push_back(i);
        }
    }
}

// Returns the row of `code`, or rules_.size() when the catalogue lacks it. The first pass compares
// only address and length, which is enough when a finding uses the catalogue's own static text;
// the second compares characters, for equal text stored elsewhere.
std::size_t LintContext::rule_index(std::string_view code) const {
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].code.data() == code.data() && rules_[i].code.size() == code.size()) return i;
    }
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].code == code) return i;
    }
    return rules_.size();
}

// Without per-file ignores the flags hold for every file and are told once
// per configuration. With them, a file's path is matched against a pattern
// only when the pattern would turn off a rule still on, and at most once.
std::span<const bool> LintContext::enabled_rules(const Config& config, std::string_view absolute) {
    use(config);
    if (!enabled_known_ || (per_file_ && absolute != enabled_for_)) {
        if (per_file_) enabled_for_.assign(absolute);
        for (std::size_t i = 0; i < rules_.size(); ++i) enabled_[i] = selected_[i];
        for (std::size_t e = 0; e < ignored_by_entry_.size(); ++e) {
            const std::vector<std::size_t>& ignored = ignored_by_entry_[e];
            // With rule 1 on and two entries that both ignore only rule 1, a match of the first
            // turns it off, and the second entry's pattern is then not tried.
            const bool turns_off = std::any_of(ignored.begin(), ignored.end(), [&](std::size_t i) { return enabled_[i]; });
            if (!turns_off || !config.per_file_ignore_patterns[e].pattern.matches(absolute)) continue;
            for (const std::size_t i : ignored) enabled_[i] = false;
        }
        enabled_known_ = true;
    }
    return {enabled_.get(), rules_.size()};
}

// A code of the catalogue is answered by the file's flags (told before its
// check, and once per configuration without per-file ignores); any other
// code is asked of the configuration.
void LintContext::select(const Config& config, std::span<Violations> finding_lists, std::string_view absolute) {
    // After check_text has asked for the same file, this finds the flags already known and
    // computes nothing.
    const std::span<const bool> flags = enabled_rules(config, absolute);
    std::optional<std::filesystem::path> absolute_path;
    const auto enabled = [&](std::string_view code) {
        if (const std::size_t rule = rule_index(code); rule < rules_.size()) return flags[rule];
        // Built at most once per call, and only when a code outside the catalogue turns up.
        if (!absolute_path) absolute_path.emplace(absolute);
        return config.is_code_enabled_for_path(code, *absolute_path, default_codes_);
    };
    for (Violations& findings : finding_lists) {
        // front() below needs at least one finding.
        if (findings.empty()) continue;
        // A list mostly holds one rule's findings, all of one code (the same
        // static text): one answer then serves the whole list.
        const std::string_view first = findings.front().code;
        const bool one_code = std::all_of(findings.begin(), findings.end(), [&](const Violation& violation) {
            return violation.code.data() == first.data() && violation.code.size() == first.size();
        });
        if (one_code) {
            if (!enabled(first)) findings.clear();
            continue;
        }
        std::erase_if(findings, [&](const Violation& violation) { return !enabled(violation.code); });
    }
}

CheckResult check_text(const Language& language, const Config& config, std::string_view path,
                       std::string_view absolute_path, std::string_view text, LintContext& context) {
    // The rules the file's selection disables are not run at all.
    const std::span<const bool> enabled = context.enabled_rules(config, absolute_path);
    CheckResult result = language.check(path, text, config, context.state(), enabled);
    if (auto* checked = std::get_if<CheckedFile>(&result)) {
        context.select(config, checked->finding_lists, absolute_path);
    }
    return result;
}

LintOutcome lint_text(const Language& language, const Config& config, std::string_view path,
                      std::string_view absolute_path, std::string_view text, LintContext& context) {
    LintOutcome outcome;
    CheckResult result = check_text(language, config, path, absolute_path, text, context);
    if (auto* error = std::get_if<SourceError>(&result)) {
        outcome.syntax_error = std::move(*error);
        return outcome;
    }
    outcome.findings = std::move(std::get<CheckedFile>(result)).join();
    // Orders by code, then message; findings equal in both keep the order the front end gave them,
    // which is why the sort must be stable.
    std::stable_sort(outcome.findings.begin(), outcome.findings.end(), [](const Violation& a, const Violation& b) {
        if (a.code != b.code) return a.code < b.code;
        return a.message < b.message;
    });
    return outcome;
}

// Counts findings whose code belongs to a fixable rule; a code missing from the catalogue counts
// as not fixable.
std::size_t count_fixable(const Language& language, const Violations& findings) {
    std::size_t count = 0;
    for (const Violation& violation : findings) {
        const bool fixable = std::any_of(language.rules.begin(), language.rules.end(), [&](const RuleInfo& rule) {
            return rule.fixable && rule.code == violation.code;
        });
        if (fixable) ++count;
    }
    return count;
}

FixOutcome fix_text(const Language& language, const Config& config, std::string_view path,
                    std::string_view absolute_path, std::string_view text, LintContext& context) {
    FixOutcome outcome;
    CheckResult result = check_text(language, config, path, absolute_path, text, context);
    if (auto* error = std::get_if<SourceError>(&result)) {
        outcome.status = FixOutcome::Status::Unparsed;
        outcome.text = std::string(text);
        outcome.syntax_error = std::move(*error);
        return outcome;
    }
    // Disabled codes are already gone here, so the fixer is handed only findings that the
    // configuration enables for this path.
    const Violations findings = std::move(std::get<CheckedFile>(result)).join();
    outcome.finding_count = findings.size();
    outcome.fixable_count = count_fixable(language, findings);
    // As the command line leaves a file: nothing the fixer resolves, nothing changed.
    if (outcome.fixable_count == 0) {
        outcome.text = std::string(text);
        return outcome;
    }
    // Reached only with at least one fixable finding, so a front end without fixable rules never
    // has its `fix` called. It receives all the findings, not just the fixable ones.
    std::optional<std::string> fixed = language.fix(text, findings);
    if (!fixed) {
        // The counts set above stay in the outcome, so a refusal still tells how many findings
        // there were.
        outcome.status = FixOutcome::Status::Refused;
        outcome.text = std::string(text);
        return outcome;
    }
    outcome.status = FixOutcome::Status::Fixed;
    outcome.text = std::move(*fixed);
    return outcome;
}

} // namespace kel
