// The findings of one rule in one file. Positions come from the file's line
// index, looked up (or built) only when the first finding is added.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/violation.h"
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
    FindingSink(std::string_view path, std::string_view source) : path_(path), source_(source) {}

    // One finding at byte offset `at`; `code` and `message` are static texts.
    void add(py::Offset at, std::string_view code, std::string_view message,
             std::optional<std::string> detail = std::nullopt) {
        const auto [line, column] = py::line_map_for(source_, lines_).position_of(at, source_);
        out_.push_back(Violation{.path = path_, .detail = std::move(detail), .code = code, .message = message,
                                 .line = line, .column = column, .end_line = 0, .end_column = 0, .edits = {}});
    }

    Violations take() { return std::move(out_); }

private:
    std::string_view path_;
    std::string_view source_;
    std::optional<py::LineMap> lines_;
    Violations out_;
};

} // namespace kel::rules
