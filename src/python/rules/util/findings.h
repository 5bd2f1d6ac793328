// The findings of one rule in one file. Positions come from the check's
// line index, built only when the first finding of any rule needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/ast.h"
#include "python/syntax/line_map.h"

namespace kel::rules {

// A finding with no detail at a line and column already known.
inline Violation finding_at(std::string_view path, std::size_t line, std::size_t column, std::string_view code,
                            std::string_view message) {
    return Violation{.path = path, .detail = std::nullopt, .code = code, .message = message, .line = line,
                     .column = column, .end_line = 0, .end_column = 0, .edits = {}};
}

class FindingSink {
public:
    explicit FindingSink(RuleContext& context) : context_(context), path_(context.path()), source_(context.source()) {}

    // One finding about the node or token at byte range `range`: it starts
    // where the range starts and ends where it ends. `code` and `message`
    // are static texts.
    void add(py::Range range, std::string_view code, std::string_view message,
             std::optional<std::string> detail = std::nullopt) {
        const py::LineMap& lines = context_.lines();
        const auto [line, column] = lines.position_of(range.start, source_);
        // Most nodes end on the line they start on: their end is the start's
        // column plus their characters, without a second search.
        std::size_t end_line = line;
        std::size_t end_column = column;
        if (const std::optional<std::size_t> characters = characters_on_one_line(range)) {
            end_column += *characters;
        } else {
            std::tie(end_line, end_column) = lines.position_of(range.end, source_);
        }
        out_.push_back(Violation{.path = path_, .detail = std::move(detail), .code = code, .message = message,
                                 .line = line, .column = column, .end_line = end_line, .end_column = end_column,
                                 .edits = {}});
    }

    Violations take() { return std::move(out_); }

private:
    // The characters of the range when it holds no line break.
    std::optional<std::size_t> characters_on_one_line(py::Range range) const {
        std::size_t characters = 0;
        for (py::Offset at = range.start; at < range.end; ++at) {
            const auto byte = static_cast<unsigned char>(source_[at]);
            if (byte == '\n' || byte == '\r') return std::nullopt;
            characters += (byte & 0xC0) != 0x80 ? 1 : 0;
        }
        return characters;
    }

    RuleContext& context_;
    std::string_view path_;
    std::string_view source_;
    Violations out_;
};

} // namespace kel::rules
