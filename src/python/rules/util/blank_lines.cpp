#include "python/rules/util/blank_lines.h"

#include <tuple>
#include <utility>

#include "python/rules/util/newlines.h"
#include "python/rules/util/text.h"

namespace kel::rules {
namespace {

// The walk: every statement list, each statement against the one before it.
class BlankLineWalk {
public:
    BlankLineWalk(RuleContext& context, BlankLinePlaces& places)
        : module_(context.module()), lines_(context.source(), context.lines()), places_(places) {}

    void run() { visit_suite(module_.body); }

private:
    void visit_suite(py::List<py::Stmt*> suite) {
        for (std::size_t p = 0; p < suite.size(); ++p) {
            const py::Stmt& stmt = *suite[p];
            if (p >= 1) {
                check_after_block(*suite[p - 1], stmt);
                if (stmt.kind == py::StmtKind::Return) check_return(*suite[p - 1], stmt);
            }
            if (stmt.kind == py::StmtKind::If || stmt.kind == py::StmtKind::Try) check_clauses(stmt);
            for_each_child_suite(stmt, [this](py::List<py::Stmt*> child) { visit_suite(child); });
        }
    }

    void check_after_block(const py::Stmt& previous, const py::Stmt& stmt) {
        if (!is_compound(previous) || is_single_line_guard(previous, lines_)) return;
        const std::size_t line = lines_.line_of(stmt.range.start);
        if (auto top = missing_blank_line(line, previous.range.end, module_, lines_.texts())) {
            places_.after_block.push_back(BlankLinePlace{*top, 1, false});
        }
    }

    void check_return(const py::Stmt& previous, const py::Stmt& ret) {
        if (const auto place = missing_blank_before_return(previous, ret, module_, lines_)) {
            places_.before_return.push_back(BlankLinePlace{place->first, place->second, false});
        }
    }

    void check_clauses(const py::Stmt& stmt) {
        continuation_clauses(stmt, lines_, clauses_);
        for (const ContinuationClause& clause : clauses_) {
            if (auto top = missing_blank_line(clause.line, clause.floor, module_, lines_.texts())) {
                places_.after_block.push_back(BlankLinePlace{*top, 1, true});
            }
        }
    }

    const py::Module& module_;
    const SourceLines lines_;
    BlankLinePlaces& places_;
    std::vector<ContinuationClause> clauses_;
};

// The places of one check, and whether the walk has been done.
struct CheckPlaces {
    bool walked = false;
    BlankLinePlaces places;
};

// The line break that ends `line`: "\r\n", a lone "\r", "\n", or none.
std::string_view line_break_of(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    if (line.ends_with('\r')) return "\r";
    return {};
}

// The lines of the text as the fixer counts them: a text ending with a line
// break has no empty line after it, an empty text has none at all.
std::size_t fixer_line_count(std::string_view text, const py::LineMap& lines) {
    if (text.empty()) return 0;
    const bool ends_with_break = text.back() == '\n' || text.back() == '\r';
    return lines.line_count() - (ends_with_break ? 1 : 0);
}

// Line `index` (0-based) of the text with its break.
std::string_view line_with_break(std::string_view text, const py::LineMap& lines, std::size_t index) {
    const std::uint32_t begin = lines.start_of_line(index + 1, text);
    const std::uint32_t end = lines.start_of_line(index + 2, text);
    return text.substr(begin, end - begin);
}

// Where the blank line above 1-based `line` goes in, and its text (a
// static one), as blank_line_edit describes it.
struct BlankLineInsertion {
    std::size_t at;
    std::size_t line;
    std::size_t column;
    std::string_view blank;
};

std::optional<BlankLineInsertion> blank_line_insertion(std::string_view text, const py::LineMap& lines,
                                                       std::size_t line) {
    const std::size_t count = fixer_line_count(text, lines);
    if (line == 0 || line > count + 1) return std::nullopt;
    const std::size_t index = line - 1;
    // The line directly above decides; at the top of the file, the first line.
    const std::size_t neighbour = index == 0 ? 0 : index - 1;
    std::string_view blank = "\n";
    if (neighbour < count) {
        const std::string_view final_break = neighbour == count - 1 ? missing_final_break(text) : std::string_view();
        if (!final_break.empty()) {
            blank = final_break;
        } else if (const std::string_view above = line_break_of(line_with_break(text, lines, neighbour));
                   !above.empty()) {
            blank = above;
        }
    }
    // A line's start is its column 1; the end of the text is looked up.
    if (index < count) return BlankLineInsertion{lines.start_of_line(line, text), line, 1, blank};
    const auto [at_line, at_column] = lines.position_of(static_cast<std::uint32_t>(text.size()), text);
    return BlankLineInsertion{text.size(), at_line, at_column, blank};
}

} // namespace

const BlankLinePlaces& blank_line_places(RuleContext& context) {
    CheckPlaces& check = context.for_this_check<CheckPlaces>();
    if (!check.walked) {
        BlankLineWalk(context, check.places).run();
        check.walked = true;
    }
    return check.places;
}

Violation blank_line_finding(RuleContext& context, const BlankLinePlace& place, std::string_view code,
                             std::string_view message) {
    const std::string_view text = context.source();
    const py::LineMap& lines = context.lines();
    // The finding covers the line above which the blank line belongs: its
    // end is one past the line's last character (counted as positions
    // count, a byte-order mark on line 1 left out).
    const std::uint32_t begin = lines.start_of_line(place.line, text);
    std::uint32_t end = lines.start_of_line(place.line + 1, text);
    while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    std::size_t end_column = 1 + py::count_characters(text.substr(begin, end - begin));
    if (begin == 0 && text.starts_with("\xEF\xBB\xBF") && end_column > 1) --end_column;
    const std::size_t end_line = place.line;
    Violation finding{.path = context.path(), .detail = std::nullopt, .code = code, .message = message,
                      .line = to_position(place.line), .column = to_position(place.column),
                      .end_line = to_position(end_line), .end_column = to_position(end_column),
                      .edits = {}};
    // The edit of blank_line_edit, made in its place.
    if (const auto insertion = blank_line_insertion(text, lines, place.line)) {
        TextEdit& edit = finding.edits.emplace_back();
        edit.start = edit.end = insertion->at;
        edit.start_line = edit.end_line = insertion->line;
        edit.start_column = edit.end_column = insertion->column;
        edit.replacement = insertion->blank;
    }
    return finding;
}

std::string_view missing_final_break(std::string_view text) {
    if (text.empty() || text.back() == '\n' || text.back() == '\r') return {};
    const std::size_t last = text.find_last_of("\r\n");
    if (last == std::string_view::npos) return "\n";
    if (text[last] == '\r') return "\r";
    return last > 0 && text[last - 1] == '\r' ? "\r\n" : "\n";
}

std::optional<TextEdit> blank_line_edit(std::string_view text, const py::LineMap& lines, std::size_t line) {
    const std::optional<BlankLineInsertion> insertion = blank_line_insertion(text, lines, line);
    if (!insertion) return std::nullopt;
    return TextEdit{.start = insertion->at, .end = insertion->at, .start_line = insertion->line,
                    .start_column = insertion->column, .end_line = insertion->line,
                    .end_column = insertion->column, .replacement = std::string(insertion->blank)};
}

} // namespace kel::rules
