/*
 * Finds where a blank line is missing above a return, and answers the block layout questions which
 * that test raises. missing_blank_before_return turns away returns that follow an ordinary block,
 * then passes the end of the previous statement as the floor to missing_blank_line, which climbs
 * the comment lines above. A "#" line that starts before the floor may be text of a multi-line
 * string, so starts_inside_string descends the statement tree to the smallest stretch around it
 * and tokenizes only that. continuation_clauses yields pairs of line and floor in the form
 * missing_blank_line takes.
 */
#include "python/rules/util/newlines.h"

#include <algorithm>

#include "python/syntax/tokenizer.h"

namespace kel::rules {
namespace {

using py::Offset;
using py::Stmt;
using py::StmtKind;

// The end of the last statement of `suite`, or `fallback` for an empty one.
Offset suite_end(py::List<Stmt*> suite, Offset fallback) {
    return suite.empty() ? fallback : suite.back()->range.end;
}

// The offset of the first non-white-space byte of line text `line`.
Offset first_text_offset(const LineTexts& lines, std::size_t line, std::string_view& rest) {
    const std::string_view text = lines[line];
    rest = trim_start(text);
    // The bytes trimmed off the front are the indentation, so an all-white line gives the offset
    // of its end and leaves `rest` empty.
    return lines.start(line) + static_cast<Offset>(text.size() - rest.size());
}

// The statement of `suite` whose range holds `offset`, if any.
const Stmt* statement_at(py::List<Stmt*> suite, Offset offset) {
    // The search needs the suite sorted by start. With statements at [0, 5) and [8, 12), offset 8
    // gives the second one, while offset 6 picks the first and is then turned away because it lies
    // past that end.
    auto it = std::upper_bound(suite.begin(), suite.end(), offset,
                               [](Offset value, const Stmt* stmt) { return value < stmt->range.start; });
    if (it == suite.begin()) return nullptr;
    const Stmt* stmt = *(it - 1);
    return offset < stmt->range.end ? stmt : nullptr;
}

bool is_string_token(py::TokenKind kind) {
    return kind == py::TokenKind::String || kind == py::TokenKind::FStringMiddle ||
           kind == py::TokenKind::TStringMiddle;
}

// Tokenizes the source range [begin, end), which holds whole tokens and no
// indented block, and tells whether a string token covers `offset`.
bool region_has_string_at(std::string_view source, Offset begin, Offset end, Offset offset) {
    const py::TokenizeResult lexed = py::tokenize(source.substr(begin, end - begin));
    // Token offsets count from the start of the substring, not of the file.
    const Offset relative = offset - begin;
    for (const py::Token& token : lexed.tokens) {
        if (token.start <= relative && relative < token.end) return is_string_token(token.kind);
    }
    // The tokenizer stopped before reaching the offset: it cannot be told.
    return !lexed.errors.empty();
}

} // namespace

std::vector<py::List<Stmt*>> child_suites(const Stmt& stmt) {
    std::vector<py::List<Stmt*>> suites;
    // Empty suites are kept: a `for` without `else` gives two lists, the second one empty.
    for_each_child_suite(stmt, [&](py::List<Stmt*> suite) { suites.push_back(suite); });
    return suites;
}

bool is_single_line_guard(const Stmt& stmt, const SourceLines& lines) {
    py::List<Stmt*> last;
    switch (stmt.kind) {
    case StmtKind::For: {
        const auto& node = py::cast<py::For>(stmt);
        last = node.orelse.empty() ? node.body : node.orelse;
        break;
    }
    case StmtKind::While: {
        const auto& node = py::cast<py::While>(stmt);
        last = node.orelse.empty() ? node.body : node.orelse;
        break;
    }
    case StmtKind::If: {
        const auto& node = py::cast<py::If>(stmt);
        last = node.clauses.empty() ? node.body : node.clauses.back().body;
        break;
    }
    case StmtKind::With:
        last = py::cast<py::With>(stmt).body;
        break;
    case StmtKind::Match: {
        const auto& node = py::cast<py::Match>(stmt);
        // Without this test, back() would be called on an empty list.
        if (node.cases.empty()) return false;
        last = node.cases.back().body;
        break;
    }
    case StmtKind::Try: {
        const auto& node = py::cast<py::Try>(stmt);
        // The suites are tried from last to first in source order, so the one chosen is the one
        // that ends the statement.
        if (!node.finalbody.empty()) {
            last = node.finalbody;
        } else if (!node.orelse.empty()) {
            last = node.orelse;
        } else if (!node.handlers.empty()) {
            last = node.handlers.back().body;
        } else {
            last = node.body;
        }
        break;
    }
    default:
        return false;
    }
    // The shape is cheaper to test than the lines, and rarely fits.
    if (last.size() != 1 || last.front()->kind != StmtKind::Return) return false;
    // This also turns away an `if` whose `else: return` stands on a second line, although its last
    // suite is a lone return.
    return lines.line_of(stmt.range.start) == lines.line_of(stmt.range.end);
}

void continuation_clauses(const Stmt& stmt, const SourceLines& source_lines, std::vector<ContinuationClause>& out) {
    // Cleared first, so a caller can reuse one vector, and a statement that is neither `if` nor
    // `try` leaves it empty.
    out.clear();
    if (const auto* node = py::dyn_cast<py::If>(&stmt)) {
        Offset floor = suite_end(node->body, stmt.range.start);
        for (const py::IfClause& clause : node->clauses) {
            out.push_back({source_lines.line_of(clause.keyword_start), floor});
            // Each clause's floor is the end of the suite before it, so it moves on only after the
            // clause is recorded.
            floor = suite_end(clause.body, clause.keyword_start);
        }
        return;
    }
    const auto* node = py::dyn_cast<py::Try>(&stmt);
    if (node == nullptr) return;
    Offset floor = suite_end(node->body, stmt.range.start);
    for (const py::ExceptHandler& handler : node->handlers) {
        out.push_back({source_lines.line_of(handler.range.start), floor});
        floor = suite_end(handler.body, handler.range.start);
    }
    if (!node->orelse.empty()) {
        out.push_back({source_lines.line_of(node->else_start), floor});
        floor = suite_end(node->orelse, node->else_start);
    }
    if (!node->finalbody.empty()) out.push_back({source_lines.line_of(node->finally_start), floor});
}

std::vector<std::size_t> continuation_lines(const Stmt& stmt, const SourceLines& lines) {
    std::vector<ContinuationClause> clauses;
    continuation_clauses(stmt, lines, clauses);
    std::vector<std::size_t> result;
    result.reserve(clauses.size());
    for (const ContinuationClause& clause : clauses) result.push_back(clause.line);
    return result;
}

std::optional<std::pair<std::size_t, std::size_t>> missing_blank_before_return(const Stmt& previous, const Stmt& ret,
                                                                              const py::Module& module,
                                                                              const SourceLines& lines) {
    if (is_compound(previous) && !is_single_line_guard(previous, lines)) return std::nullopt;
    const auto [line, column] = lines.position_of(ret.range.start);
    const auto top = missing_blank_line(line, previous.range.end, module, lines.texts());
    if (!top) return std::nullopt;
    return std::pair{*top, column};
}

bool starts_inside_string(const py::Module& module, std::string_view source, Offset offset) {
    py::List<Stmt*> suite = module.body;
    for (;;) {
        const Stmt* stmt = statement_at(suite, offset);
        // Between statements there are only comments and white space.
        if (stmt == nullptr) return false;
        // Find the child suite that holds the offset, or else the stretch of
        // header or clause text around it.
        Offset region_begin = stmt->range.start;
        Offset region_end = stmt->range.end;
        bool descend = false;
        bool found = false;
        // The walk over the suites cannot be stopped early, so `found` turns the remaining calls
        // into no-ops. Suites that end at or before the offset push region_begin forward, and the
        // first one that starts after it sets region_end.
        for_each_child_suite(*stmt, [&](py::List<Stmt*> child) {
            if (found || child.empty()) return;
            const Offset begin = child.front()->range.start;
            const Offset end = child.back()->range.end;
            if (offset < begin) {
                region_end = begin;
                found = true;
            } else if (offset < end) {
                suite = child;
                descend = true;
                found = true;
            } else {
                region_begin = end;
            }
        });
        // `suite` is now a list inside the statement just searched, so each round goes one level
        // deeper and the loop ends.
        if (descend) continue;
        return region_has_string_at(source, region_begin, region_end, offset);
    }
}

std::optional<std::size_t> missing_blank_line(std::size_t line, Offset floor, const py::Module& module,
                                              const LineTexts& lines) {
    if (line < 2) return std::nullopt;
    // The line the climb stops at is trimmed once, for both tests.
    std::size_t trimmed = 0;
    std::string_view rest;
    const auto is_comment_line = [&](std::size_t n) {
        trimmed = n;
        const Offset offset = first_text_offset(lines, n, rest);
        if (!rest.starts_with('#')) return false;
        // The floor test comes first because it spares the tree descent and tokenizing for lines
        // that can hold only comments.
        return offset >= floor || !starts_inside_string(module, lines.source(), offset);
    };
    std::size_t top = line;
    if (lines.has(line - 1)) {
        while (top >= 2 && is_comment_line(top - 1)) {
            --top;
            if (top < 2) {
                top = 1;
                break;
            }
        }
    }
    if (top < 2 || !lines.has(top - 1)) return std::nullopt;
    // `rest` belongs to the line last tested, so it is used only when that is the line right above
    // `top`.
    const bool blank = trimmed == top - 1 ? rest.empty() : is_blank(lines[top - 1]);
    if (!blank) return top;
    return std::nullopt;
}

} // namespace kel::rules
