// A finding built field by field, for the report tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/violation.h"

namespace kel::testing_support {

// Inline, so several test files can include it. Fields not set here keep the values of a default
// Violation, and detail stays empty unless the caller gives one.
inline Violation finding(std::string_view path, std::string_view code, std::string_view message, std::size_t line,
                         std::size_t column, std::optional<std::string> detail = std::nullopt) {
    Violation violation;
    violation.path = path;
    violation.detail = std::move(detail);
    violation.code = code;
    violation.message = message;
    violation.line = line;
    violation.column = column;
    return violation;
}

} // namespace kel::testing_support
