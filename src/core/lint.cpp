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

void LintContext::forget_configuration() {
    config_ = nullptr;
    answers_.clear();
    last_ = 0;
    enabled_known_ = false;
}

void LintContext::use(const Config& config) {
    if (config_ == &config) return;
    forget_configuration();
    config_ = &config;
    per_file_ = !config.per_file_ignore_patterns.empty();
}

// Without per-file ignores the flags hold for every file and are told once
// per configuration.
std::span<const bool> LintContext::enabled_rules(const Config& config, std::string_view absolute) {
    use(config);
    if (!enabled_known_ || per_file_) {
        const std::filesystem::path absolute_path(absolute);
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            enabled_[i] = config.is_code_enabled_for_path(rules_[i].code, absolute_path, default_codes_);
        }
        enabled_known_ = true;
    }
    return {enabled_.get(), rules_.size()};
}

// Whether the configuration keeps the findings of each code in one file is
// asked once per distinct code. Without per-file ignores the answers hold
// for every file, and one set of answers serves every check with the same
// configuration.
void LintContext::select(const Config& config, std::span<Violations> finding_lists, std::string_view absolute) {
    use(config);
    if (per_file_) answers_.clear();
    // Made only when the configuration is asked: without per-file ignores,
    // that is for the first few files alone.
    std::optional<std::filesystem::path> absolute_path;
    const auto enabled = [&](std::string_view code) {
        // Codes are static texts: the same code mostly comes with the same
        // pointer, and in runs, so the last answer and then identity are
        // tried before the bytes.
        if (last_ < answers_.size() && answers_[last_].code.data() == code.data() &&
            answers_[last_].code.size() == code.size()) {
            return answers_[last_].enabled;
        }
        for (std::size_t i = 0; i < answers_.size(); ++i) {
            if (answers_[i].code.data() == code.data() && answers_[i].code.size() == code.size()) {
                last_ = i;
                return answers_[i].enabled;
            }
        }
        for (std::size_t i = 0; i < answers_.size(); ++i) {
            if (answers_[i].code == code) {
                last_ = i;
                return answers_[i].enabled;
            }
        }
        last_ = answers_.size();
        if (!absolute_path) absolute_path.emplace(absolute);
        const bool answer = config.is_code_enabled_for_path(code, *absolute_path, default_codes_);
        answers_.push_back(Answer{code, answer});
        return answer;
    };
    for (Violations& findings : finding_lists) {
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
    std::stable_sort(outcome.findings.begin(), outcome.findings.end(), [](const Violation& a, const Violation& b) {
        if (a.code != b.code) return a.code < b.code;
        return a.message < b.message;
    });
    return outcome;
}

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
    const Violations findings = std::move(std::get<CheckedFile>(result)).join();
    outcome.finding_count = findings.size();
    outcome.fixable_count = count_fixable(language, findings);
    // As the command line leaves a file: nothing the fixer resolves, nothing changed.
    if (outcome.fixable_count == 0) {
        outcome.text = std::string(text);
        return outcome;
    }
    std::optional<std::string> fixed = language.fix(text, findings);
    if (!fixed) {
        outcome.status = FixOutcome::Status::Refused;
        outcome.text = std::string(text);
        return outcome;
    }
    outcome.status = FixOutcome::Status::Fixed;
    outcome.text = std::move(*fixed);
    return outcome;
}

} // namespace kel
