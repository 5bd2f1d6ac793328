#include "python/linter.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/config.h"
#include "core/suppression.h"
#include "python/rules/context.h"
#include "python/rules/kelf05_comments_align.h"
#include "python/rules/registry.h"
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
    for (const Token& token : parse.tokens) {
        if (token.kind != TokenKind::Comment) continue;
        suppressions.record(token.text(source), lines.line_of(token.start));
    }
    return suppressions;
}

// The line break that ends `line`: "\r\n", a lone "\r", "\n", or none.
std::string_view line_break_of(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    if (line.ends_with('\r')) return "\r";
    return {};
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

// Checks a text: returns its first syntax error, or nothing once the
// findings that no suppression comment covers are in `checked`, each rule's
// list as it is (empty ones left out), with the rules' line index when
// `index_lines` is set and there is a finding.
std::optional<SyntaxError> check_into(std::string_view path, std::string_view source, const FileSettings& settings,
                                      CheckedFile& checked, bool index_lines, PythonCheckState& state) {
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
    std::vector<Violations> slots(registry.size());
    for (std::size_t i = 0; i < registry.size(); ++i) {
        if (registry[i]->input == rules::RuleInput::Tokens) slots[i] = registry[i]->check(context);
    }
    std::vector<Token>().swap(parse.tokens);
    for (std::size_t i = 0; i < registry.size(); ++i) {
        if (registry[i]->input == rules::RuleInput::Tree) slots[i] = registry[i]->check(context);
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
                                      CheckedFile& checked, bool index_lines, PythonCheckState* state) {
    std::optional<PythonCheckState> own;
    PythonCheckState& used = state != nullptr ? *state : own.emplace();
    std::optional<SyntaxError> error = check_into(path, source, settings, checked, index_lines, used);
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

CheckResult check_file(std::string_view path, std::string_view source, const Config& config, CheckState* state) {
    // The front end's own kind of state is the only one the run hands it.
    auto* python = static_cast<PythonCheckState*>(state);
    CheckedFile checked;
    if (std::optional<SyntaxError> error = check_with(path, source, file_settings(config), checked, true, python)) {
        return source_error(*error, source);
    }
    return checked;
}

std::string apply_fixes(std::string_view source, const Violations& violations) {
    const bool realign = std::any_of(violations.begin(), violations.end(),
                                     [](const Violation& v) { return v.code == "KELF05"; });
    std::string realigned;
    if (realign) realigned = rules::fix_comment_alignment(source);
    const std::string_view text = realign ? std::string_view(realigned) : source;

    // Lines are those of the line index, which the findings' line numbers
    // count: they end after "\n", after "\r\n" and after a "\r" that no "\n"
    // follows. Each keeps its own break; the empty remainder after a final
    // break is no line.
    const LineMap map(text);
    const std::span<const std::uint32_t> starts = map.starts();
    std::vector<std::string_view> lines;
    lines.reserve(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        if (end > starts[k]) lines.push_back(text.substr(starts[k], end - starts[k]));
    }

    // The break that ends an unterminated last line follows the line above.
    std::string_view final_break;
    if (!lines.empty() && line_break_of(lines.back()).empty()) {
        final_break = lines.size() >= 2 ? line_break_of(lines[lines.size() - 2]) : "\n";
    }

    std::vector<std::size_t> insertions;
    for (const Violation& v : violations) {
        if (v.code == "KELF01" || v.code == "KELF02") insertions.push_back(v.line);
    }
    std::sort(insertions.begin(), insertions.end());
    insertions.erase(std::unique(insertions.begin(), insertions.end()), insertions.end());

    // Line L gets a blank line directly above it, that is at index L - 1
    // among the original lines (index == size appends one at the end).
    // Positions are those of the checked text, so inserting in one forward
    // pass gives the same result as inserting from the bottom up.
    auto blank_before = [&](std::size_t index) -> std::string_view {
        // The line directly above decides; at the top of the file, the
        // first line.
        const std::size_t neighbour = index == 0 ? 0 : index - 1;
        if (neighbour >= lines.size()) return "\n";
        if (neighbour == lines.size() - 1 && !final_break.empty()) return final_break;
        const std::string_view above = line_break_of(lines[neighbour]);
        return above.empty() ? "\n" : above;
    };

    std::string result;
    result.reserve(text.size() + final_break.size() + 2 * insertions.size());
    // Line 0 names no line and is skipped; the rest are unique and sorted,
    // so each is met at exactly one index, or lies past the end and is
    // never met.
    auto next = std::upper_bound(insertions.begin(), insertions.end(), std::size_t{0});
    auto insert_at = [&](std::size_t index) {
        if (next != insertions.end() && *next - 1 == index) {
            result += blank_before(index);
            ++next;
        }
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        insert_at(index);
        result += lines[index];
    }
    result += final_break;
    insert_at(lines.size());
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
