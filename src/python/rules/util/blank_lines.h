// The walk over the statement lists that the two blank-line rules share
// (KELF01 after a block or before a continuation clause, KELF02 before a
// return), done once per check, and the edit that puts a missing blank
// line in.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/line_map.h"

namespace kel::rules {

// Where a blank line is missing: above 1-based `line`, reported at `column`.
struct BlankLinePlace {
    std::size_t line = 0;
    std::size_t column = 1;
    // For a place after a block: the next line is a continuation clause
    // (`elif`, `else`, `except`, `finally`) rather than a statement.
    bool before_clause = false;
};

struct BlankLinePlaces {
    std::vector<BlankLinePlace> after_block;   // a statement or clause right after an indented block
    std::vector<BlankLinePlace> before_return; // a return right after another statement
};

// The places of the check's module, in walk order; the walk is done on the
// first call of a check, the later calls read its result.
const BlankLinePlaces& blank_line_places(RuleContext& context);

// A finding of `code` with `message` at `place`, ending at the end of its
// line, with the edit that puts the blank line in.
Violation blank_line_finding(RuleContext& context, const BlankLinePlace& place, std::string_view code,
                             std::string_view message);

// The edit that puts a blank line directly above 1-based `line` of `text`,
// whose line index is `lines`: at the start of the line, or at the end of
// the text for the line one past the last, with the line break of the line
// above it (of the first line at the top, "\n" in a text without one; a
// last line without a break counts with the break the fixer gives it).
// Nothing for line 0 or a line further past the end.
std::optional<TextEdit> blank_line_edit(std::string_view text, const py::LineMap& lines, std::size_t line);

// The break the fixer gives a text whose last line has none (the break of
// the line above it, or "\n"); empty when the text is empty or ends with a
// line break.
std::string_view missing_final_break(std::string_view text);

} // namespace kel::rules
