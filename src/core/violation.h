// One finding of one rule in one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// One replacement in the checked text: the bytes [start, end) become
// `replacement`. The positions say the same in lines and columns, counted
// as a finding's are (1-based, characters), the end exclusive.
struct TextEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t start_line = 0;
    std::size_t start_column = 0;
    std::size_t end_line = 0;
    std::size_t end_column = 0;
    std::string replacement;
};

struct Violation {
    std::string_view path;             // the file path as handed to the check entry, which outlives the finding
    std::optional<std::string> detail; // the variable part of the finding
    std::string_view code;             // static text, e.g. "KELS01"
    std::string_view message;          // static text chosen by the rule
    std::size_t line = 0;              // 1-based
    std::size_t column = 0;            // 1-based, counted in characters
    // Where the node or token the finding is about ends: 1-based, in
    // characters, one past its last character. Zero when not known, which
    // readers take as the start.
    std::size_t end_line = 0;
    std::size_t end_column = 0;
    // For a finding of a rule with an automatic fix: the edits that fix it.
    std::vector<TextEdit> edits;
};

using Violations = std::vector<Violation>;

} // namespace kel
