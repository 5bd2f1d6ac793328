// The front door to checking and fixing one text, for every caller: the
// command-line run, and anything that holds texts of its own (a document
// open in an editor, a text sent by a tool).
//
//   LintContext context(language);               // one per run or document
//   LintOutcome found = lint_text(language, config, path, absolute, text, context);
//   FixOutcome fixed = fix_text(language, config, path, absolute, text, context);
//
// Both give exactly what the command line gives for a file of that path
// and text under that configuration: the same findings (selection and
// per-file ignores applied, suppression comments honoured) and the same
// fixed text. Neither reads or writes a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "core/violation.h"

namespace kel {

struct Config;

// What one caller keeps from one check to the next: the front end's
// buffers, and which codes the configuration keeps. Owned by the caller
// and used by one thread at a time; two contexts share nothing, so two
// threads may check two texts at once, each with its own context.
//
// The selection answers are remembered for the Config object last used
// (by address): a Config changed in place after a check needs a call to
// `forget_configuration`.
class LintContext {
public:
    explicit LintContext(const Language& language);
    ~LintContext();
    LintContext(const LintContext&) = delete;
    LintContext& operator=(const LintContext&) = delete;

    void forget_configuration();

    // Keeps the findings whose code `config` enables for the file at
    // `absolute_path`.
    void select(const Config& config, std::span<Violations> finding_lists, std::string_view absolute_path);

    // Whether `config` enables each rule for the file at `absolute_path`:
    // one flag per row of the language's catalogue. Valid until the next
    // call.
    std::span<const bool> enabled_rules(const Config& config, std::string_view absolute_path);

    // The front end's state for its `check` entry; may be null.
    CheckState* state() { return state_.get(); }

private:
    // Starts over when `config` is not the configuration last asked.
    void use(const Config& config);

    std::span<const std::string_view> default_codes_;
    std::span<const RuleInfo> rules_;
    std::unique_ptr<CheckState> state_;
    const Config* config_ = nullptr;
    bool per_file_ = false;
    // The rules' flags for the configuration (and, with per-file ignores,
    // the file) last asked; a std::vector<bool> packs its flags and gives
    // no span.
    std::unique_ptr<bool[]> enabled_;
    bool enabled_known_ = false;
    std::string enabled_for_; // the file they were told for, with per-file ignores
    // Per configuration: each rule's flag by `select` and `ignore` alone,
    // and for each per-file ignore the rules its selectors match, so that a
    // file matches each pattern at most once.
    std::vector<bool> selected_;
    std::vector<std::vector<std::size_t>> ignored_by_entry_;
    // The rule of the catalogue with this code, or the catalogue's size.
    std::size_t rule_index(std::string_view code) const;
};

// The front end's check of one text with the configuration's selection
// applied: the findings in the lists the front end made, in the front end's
// order, or why the text cannot be checked. What the run loop uses; the
// findings' paths are views of `path`.
CheckResult check_text(const Language& language, const Config& config, std::string_view path,
                       std::string_view absolute_path, std::string_view text, LintContext& context);

// The findings of one text, or its syntax error.
struct LintOutcome {
    // In the order the report lists them: by code, then message (bytewise),
    // then as the rules found them. Their paths are views of the `path`
    // handed to lint_text.
    Violations findings;
    std::optional<SourceError> syntax_error;

    bool ok() const { return !syntax_error; }
};

// `path` is the file's path as the report would show it; `absolute_path`
// is what `exclude`-style globs and per-file ignores are matched against
// (the command line's is the current directory joined with `path`).
LintOutcome lint_text(const Language& language, const Config& config, std::string_view path,
                      std::string_view absolute_path, std::string_view text, LintContext& context);

// What `kel --fix` would make of one text.
struct FixOutcome {
    enum class Status {
        Unchanged, // nothing found that the fixer resolves: `text` is the input
        Fixed,     // `text` is what the command line would write (it may equal the input)
        Refused,   // the fix would change the program: the file keeps its text, the run fails
        Unparsed,  // the text does not parse: `syntax_error` says why, nothing is written
    };
    Status status = Status::Unchanged;
    std::string text;
    // The findings the fix was given (all those selected for the file), and
    // how many of them are of rules whose findings it resolves.
    std::size_t finding_count = 0;
    std::size_t fixable_count = 0;
    std::optional<SourceError> syntax_error;
};

// How many of `findings` are of rules whose findings the front end's
// `fix` resolves.
std::size_t count_fixable(const Language& language, const Violations& findings);

FixOutcome fix_text(const Language& language, const Config& config, std::string_view path,
                    std::string_view absolute_path, std::string_view text, LintContext& context);

} // namespace kel
