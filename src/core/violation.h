// One finding of one rule in one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

struct Violation {
    std::string_view path;             // the file path as handed to the check entry, which outlives the finding
    std::optional<std::string> detail; // the variable part of the finding
    std::string_view code;             // static text, e.g. "KELS01"
    std::string_view message;          // static text chosen by the rule
    std::size_t line = 0;              // 1-based
    std::size_t column = 0;            // 1-based, counted in characters
};

using Violations = std::vector<Violation>;

} // namespace kel
