#include "python/linter.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/config.h"
#include "core/suppression.h"
#include "python/catalogue.h"
#include "python/rules/context.h"
#include "python/rules/kelf05_comments_align.h"
#include "python/rules/registry.h"
#include "python/rules/util/blank_lines.h"
#include "python/rules/util/modules.h"
#include "python/rules/util/ordering.h"
#include "python/syntax/line_map.h"
#include "python/syntax/parser.h"
#include "python/syntax/tokenizer.h"
#include "python/syntax/visitor.h"

namespace kel::py {

namespace {

// Feeds every comment token to the suppression record with the 1-based line
// of its first byte.
Suppressions record_suppressions(const ParseResult& parse, std::string_view source, const LineMap& lines) {
    Suppressions suppressions;
    if (!Suppressions::may_hold_directives(source)) return suppressions;
    for_each_comment_token(parse.tokens, [&](const Token& token) {
        suppressions.record(token.text(source), lines.line_of(token.start));
    });
    return suppressions;
}


} // namespace

FileSettings file_settings(const Config& config) {
    FileSettings settings;
    settings.action_verbs = config.action_verbs;
    if (config.module_line_limit) settings.module_line_limit = *config.module_line_limit;
    if (config.test_module_line_limit) settings.test_module_line_limit = *config.test_module_line_limit;
    return settings;
}

namespace {

// Each rule of the registry's place in the catalogue, which orders the
// flags of the rules to run.
const std::vector<std::size_t>& catalogue_places() {
    static const std::vector<std::size_t> places = [] {
        const std::span<const RuleInfo> catalogue = rule_catalogue();
        std::vector<std::size_t> found;
        for (const rules::RuleDescriptor* rule : rules::all_rules()) {
            const auto row = std::find_if(catalogue.begin(), catalogue.end(),
                                          [&](const RuleInfo& info) { return info.code == rule->code; });
            found.push_back(static_cast<std::size_t>(row - catalogue.begin()));
        }
        return found;
    }();
    return places;
}

// Checks a text: returns its first syntax error, or nothing once the
// findings that no suppression comment covers are in `checked`, each rule's
// list as it is (empty ones left out), with the rules' line index when
// `index_lines` is set and there is a finding. Only the rules `enabled`
// flags (in catalogue order; all when it is empty) are run.
std::optional<SyntaxError> check_into(std::string_view path, std::string_view source, const FileSettings& settings,
                                      CheckedFile& checked, bool index_lines, PythonCheckState& state,
                                      std::span<const bool> enabled) {
    ParseResult parse = parse_module(source, state.parse);
    if (!parse.ok()) return parse.errors.front();

    // The context holds what the rules share: one line index of the text
    // (which also serves the suppression comments) and one listing of the
    // walk, which the rules that look only at some kinds of node scan
    // instead of walking the tree each.
    rules::RuleContext context(path, source, parse, settings, &state.rules);
    const Suppressions suppressions = record_suppressions(parse, source, context.lines());

    // Each rule's findings in registry order, each list handed on as it is,
    // so that no finding is moved on the way. The rules that read the tokens
    // run first; the tokens then go before the rules' listing of the walk is
    // built, so that a big file never holds both.
    const std::span<const rules::RuleDescriptor* const> registry = rules::all_rules();
    const std::vector<std::size_t>& places = catalogue_places();
    const auto runs = [&](std::size_t i, rules::RuleInput input) {
        return registry[i]->input == input && (enabled.empty() || enabled[places[i]]);
    };
    // The findings of the rules that collect them compactly are held until
    // every rule has run and the tree is let go: on a text of millions of
    // findings the tree and the findings as Violations never coexist.
    context.hold_findings();
    std::vector<Violations> slots(registry.size());
    std::vector<std::vector<rules::PendingFindings>> held(registry.size());
    const auto run = [&](std::size_t i) {
        slots[i] = registry[i]->check(context);
        held[i] = context.take_held();
    };
    for (std::size_t i = 0; i < registry.size(); ++i) {
        if (runs(i, rules::RuleInput::Tokens)) run(i);
    }
    state.parse.keep_tokens(parse.tokens);
    for (std::size_t i = 0; i < registry.size(); ++i) {
        if (runs(i, rules::RuleInput::Tree)) run(i);
    }
    context.release_tree();
    parse.arena.reset();
    parse.module = Module{};
    // A large text's buffers go now rather than after the findings are made.
    state.after_check(source.size());
    for (std::size_t i = 0; i < registry.size(); ++i) {
        for (rules::PendingFindings& pending : held[i]) {
            Violations resolved = context.resolve(std::move(pending));
            if (slots[i].empty()) {
                slots[i] = std::move(resolved);
            } else {
                slots[i].insert(slots[i].end(), std::make_move_iterator(resolved.begin()),
                                std::make_move_iterator(resolved.end()));
            }
        }
    }

    const auto found = std::count_if(slots.begin(), slots.end(), [](const Violations& slot) { return !slot.empty(); });
    checked.finding_lists.reserve(static_cast<std::size_t>(found));
    for (Violations& slot : slots) {
        if (slot.empty()) continue;
        Violations kept = suppressions.filter(std::move(slot));
        if (!kept.empty()) checked.finding_lists.push_back(std::move(kept));
    }
    // The rules' line index also serves the report, which shows the lines of
    // the findings.
    if (index_lines && !checked.finding_lists.empty()) {
        const std::span<const std::uint32_t> starts = context.lines().starts();
        checked.line_starts.assign(starts.begin(), starts.end());
    }
    return std::nullopt;
}

} // namespace

void PythonCheckState::after_check(std::size_t text_size) {
    if (text_size <= kLargeText) return;
    parse.clear();
    rules.clear();
}

std::size_t PythonCheckState::retained_bytes() const { return parse.retained_bytes() + rules.retained_bytes(); }

std::unique_ptr<CheckState> make_check_state() { return std::make_unique<PythonCheckState>(); }

namespace {

// Checks with the caller's state, or with a state of its own.
std::optional<SyntaxError> check_with(std::string_view path, std::string_view source, const FileSettings& settings,
                                      CheckedFile& checked, bool index_lines, PythonCheckState* state,
                                      std::span<const bool> enabled = {}) {
    std::optional<PythonCheckState> own;
    PythonCheckState& used = state != nullptr ? *state : own.emplace();
    std::optional<SyntaxError> error = check_into(path, source, settings, checked, index_lines, used, enabled);
    used.after_check(source.size());
    return error;
}

} // namespace

SourceCheck check_source_extended(std::string_view path, std::string_view source, const FileSettings& settings,
                                  PythonCheckState* state) {
    CheckedFile checked;
    if (std::optional<SyntaxError> error = check_with(path, source, settings, checked, false, state)) return *error;
    return std::move(checked).join();
}

std::variant<CheckedFile, SyntaxError> check_source_lists(std::string_view path, std::string_view source,
                                                          const FileSettings& settings, PythonCheckState* state) {
    CheckedFile checked;
    if (std::optional<SyntaxError> error = check_with(path, source, settings, checked, true, state)) return *error;
    return checked;
}

SourceError source_error(const SyntaxError& error, std::string_view source) {
    const LineMap lines(source);
    const auto [line, column] = lines.position_of(error.range.start, source);
    const auto [end_line, end_column] = lines.position_of(error.range.end, source);
    return SourceError{error.message, error.range.start, error.range.end, line, column, end_line, end_column};
}

CheckResult check_file(std::string_view path, std::string_view source, const Config& config, CheckState* state,
                       std::span<const bool> enabled) {
    // The front end's own kind of state is the only one the run hands it.
    auto* python = static_cast<PythonCheckState*>(state);
    CheckedFile checked;
    if (std::optional<SyntaxError> error =
            check_with(path, source, file_settings(config), checked, true, python, enabled)) {
        return source_error(*error, source);
    }
    return checked;
}

std::string apply_fixes(std::string_view source, const Violations& violations) {
    // The findings' edits, in the order of their places; an edit two
    // findings carry (two rules asking for one blank line) is made once.
    std::vector<const TextEdit*> edits;
    for (const Violation& violation : violations) {
        for (const TextEdit& edit : violation.edits) edits.push_back(&edit);
    }
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit* a, const TextEdit* b) {
        return a->start != b->start ? a->start < b->start : a->end < b->end;
    });
    edits.erase(std::unique(edits.begin(), edits.end(),
                            [](const TextEdit* a, const TextEdit* b) {
                                return a->start == b->start && a->end == b->end && a->replacement == b->replacement;
                            }),
                edits.end());

    // The text ends with a line break: the last line's missing one goes in
    // before anything inserted at the very end.
    const std::string_view final_break = rules::missing_final_break(source);
    std::string result;
    result.reserve(source.size() + final_break.size() + 2 * edits.size());
    std::size_t copied = 0;
    bool ended = false;
    for (const TextEdit* edit : edits) {
        // Edits never overlap; one that would is left out.
        if (edit->start < copied || edit->end > source.size()) continue;
        result.append(source.substr(copied, edit->start - copied));
        if (edit->start == source.size() && !ended) {
            result += final_break;
            ended = true;
        }
        result += edit->replacement;
        copied = edit->end;
    }
    result.append(source.substr(copied));
    if (!ended) result += final_break;
    return result;
}

} // namespace kel::py

namespace kel::py {

namespace {

bool is_significant(const Token& token) {
    return token.kind != TokenKind::Comment && token.kind != TokenKind::NonLogicalNewline;
}

// Tokens whose text carries no meaning beyond their kind.
bool compares_by_kind(TokenKind kind) {
    return kind == TokenKind::Newline || kind == TokenKind::Indent || kind == TokenKind::Dedent ||
           kind == TokenKind::EndMarker;
}

} // namespace

bool same_program(std::string_view before, std::string_view after) {
    // Only the fixed text needs a full parse: equal tokens parse alike, so
    // the original's tokens are enough to compare against. The one
    // difference allowed is a statement line split after a ";", which a
    // blank line inserted below a backslash continuation makes.
    const ParseResult new_parse = parse_module(after);
    if (!new_parse.ok()) return false;
    const TokenizeResult old_tokens = tokenize(before);
    if (!old_tokens.errors.empty()) return false;
    auto a = old_tokens.tokens.begin();
    auto b = new_parse.tokens.begin();
    const auto a_end = old_tokens.tokens.end();
    const auto b_end = new_parse.tokens.end();
    while (true) {
        while (a != a_end && !is_significant(*a)) ++a;
        while (b != b_end && !is_significant(*b)) ++b;
        if (a == a_end || b == b_end) return a == a_end && b == b_end;
        // A line break inserted after a ";" splits one line of statements
        // in two: the same statements, in the same block.
        if (b->kind == TokenKind::Newline && a->kind != TokenKind::Newline && b != new_parse.tokens.begin() &&
            std::prev(b)->kind == TokenKind::Semi) {
            ++b;
            continue;
        }
        if (a->kind != b->kind) return false;
        if (!compares_by_kind(a->kind) && a->text(before) != b->text(after)) return false;
        ++a;
        ++b;
    }
}

std::optional<std::string> fix_file(std::string_view source, const Violations& violations) {
    std::string fixed = apply_fixes(source, violations);
    if (fixed != source && !same_program(source, fixed)) return std::nullopt;
    return fixed;
}

} // namespace kel::py
