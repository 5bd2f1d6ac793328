// Block layout helpers of the blank-line rules: the statement lists inside a
// statement, one-line return guards, the lines of continuation clauses, and
// the test for a blank line above a statement or its comment run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/rules/util/text.h"
#include "python/syntax/ast.h"

namespace kel::rules {

// For, While, If, With, Match and Try (definitions are not compound here).
inline bool is_compound(py::StmtKind kind) {
    using py::StmtKind;
    constexpr std::uint32_t kCompound =
        1u << static_cast<unsigned>(StmtKind::For) | 1u << static_cast<unsigned>(StmtKind::While) |
        1u << static_cast<unsigned>(StmtKind::If) | 1u << static_cast<unsigned>(StmtKind::With) |
        1u << static_cast<unsigned>(StmtKind::Match) | 1u << static_cast<unsigned>(StmtKind::Try);
    const auto bit = static_cast<unsigned>(kind);
    return bit < 32 && ((kCompound >> bit) & 1u) != 0;
}
inline bool is_compound(const py::Stmt& stmt) { return is_compound(stmt.kind); }

// Calls `fn(List<Stmt*>)` for each statement list directly inside `stmt`, in
// source order; empty `else`/`finally` suites are passed too.
template <class Fn>
void for_each_child_suite(const py::Stmt& stmt, Fn&& fn) {
    using py::StmtKind;
    // Most statements hold no statement list; one test of a bit set sends
    // them away before the jump on their kind.
    constexpr std::uint32_t kHolders =
        1u << static_cast<unsigned>(StmtKind::FunctionDef) | 1u << static_cast<unsigned>(StmtKind::ClassDef) |
        1u << static_cast<unsigned>(StmtKind::For) | 1u << static_cast<unsigned>(StmtKind::While) |
        1u << static_cast<unsigned>(StmtKind::If) | 1u << static_cast<unsigned>(StmtKind::With) |
        1u << static_cast<unsigned>(StmtKind::Match) | 1u << static_cast<unsigned>(StmtKind::Try);
    static_assert(static_cast<unsigned>(StmtKind::Continue) < 32);
    if (((kHolders >> static_cast<unsigned>(stmt.kind)) & 1u) == 0) return;
    switch (stmt.kind) {
    case StmtKind::FunctionDef:
        fn(py::cast<py::FunctionDef>(stmt).body);
        return;
    case StmtKind::ClassDef:
        fn(py::cast<py::ClassDef>(stmt).body);
        return;
    case StmtKind::For: {
        const auto& node = py::cast<py::For>(stmt);
        fn(node.body);
        fn(node.orelse);
        return;
    }
    case StmtKind::While: {
        const auto& node = py::cast<py::While>(stmt);
        fn(node.body);
        fn(node.orelse);
        return;
    }
    case StmtKind::If: {
        const auto& node = py::cast<py::If>(stmt);
        fn(node.body);
        for (const py::IfClause& clause : node.clauses) fn(clause.body);
        return;
    }
    case StmtKind::With:
        fn(py::cast<py::With>(stmt).body);
        return;
    case StmtKind::Match:
        for (const py::MatchCase& match_case : py::cast<py::Match>(stmt).cases) fn(match_case.body);
        return;
    case StmtKind::Try: {
        const auto& node = py::cast<py::Try>(stmt);
        fn(node.body);
        for (const py::ExceptHandler& handler : node.handlers) fn(handler.body);
        fn(node.orelse);
        fn(node.finalbody);
        return;
    }
    case StmtKind::Return:
    case StmtKind::Delete:
    case StmtKind::Assign:
    case StmtKind::TypeAlias:
    case StmtKind::AugAssign:
    case StmtKind::AnnAssign:
    case StmtKind::Raise:
    case StmtKind::Assert:
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Expr:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
        return;
    }
}

// The statement lists directly inside `stmt`, in order.
std::vector<py::List<py::Stmt*>> child_suites(const py::Stmt& stmt);

// True for a compound statement written on one line whose last suite is a
// lone `return` (`if not ready: return`).
bool is_single_line_guard(const py::Stmt& stmt, const SourceLines& lines);

// A continuation clause of an `if` or `try`: the line its keyword stands on,
// and the end of the code before the clause. Lines that start at or after
// `floor` and above the clause hold only comments.
struct ContinuationClause {
    std::size_t line = 0;
    py::Offset floor = 0;
};

// The continuation clauses of `stmt` in order: each `elif`/`else` of an
// `if`; each `except`, then the `else` and `finally` of a `try`, each at the
// line of its keyword as the parser found it.
void continuation_clauses(const py::Stmt& stmt, const SourceLines& lines, std::vector<ContinuationClause>& out);

// The lines of continuation_clauses().
std::vector<std::size_t> continuation_lines(const py::Stmt& stmt, const SourceLines& lines);

// The place (line and column) of the missing blank line above the return
// `ret`, which follows `previous` in its statement list; nothing when there
// is a blank line, or when the return follows a block that is not a
// one-line return guard (that is the blank-line-after-block rule's).
std::optional<std::pair<std::size_t, std::size_t>> missing_blank_before_return(const py::Stmt& previous,
                                                                              const py::Stmt& ret,
                                                                              const py::Module& module,
                                                                              const SourceLines& lines);

// True when the byte at `offset` lies inside a string literal of `module`
// (a string token, or the literal text of an f-string or t-string), or when
// that cannot be told.
bool starts_inside_string(const py::Module& module, std::string_view source, py::Offset offset);

// The blank-line test above line `line`: climbs over the comment lines
// directly above it and returns the line above which a blank line is
// missing, or nothing when a blank line (or the top of the file) is there.
// A line counts as a comment line when a comment token begins it; `floor`
// is the end of the code before `line` (see ContinuationClause).
std::optional<std::size_t> missing_blank_line(std::size_t line, py::Offset floor, const py::Module& module,
                                              const LineTexts& lines);

} // namespace kel::rules
