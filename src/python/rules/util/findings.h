// The findings of one rule in one file. Positions come from the check's
// line index, built only when the first finding of any rule needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/ast.h"
#include "python/syntax/line_map.h"

namespace kel::rules {

// A finding with no detail at a line and column already known.
inline Violation finding_at(std::string_view path, std::size_t line, std::size_t column, std::string_view code,
                            std::string_view message) {
    return Violation{.path = path, .detail = std::nullopt, .code = code, .message = message,
                     .line = to_position(line), .column = to_position(column), .end_line = 0, .end_column = 0,
                     .edits = {}};
}

// Collects the findings of one rule in one file in their compact form; they
// get their lines and columns when the rule hands them on, or, within the
// pipeline, once the tree is let go (see RuleContext::hold_findings).
class FindingSink {
public:
    explicit FindingSink(RuleContext& context) : context_(context) {}

    // One finding about the node or token at byte range `range`: it starts
    // where the range starts and ends where it ends. `code` and `message`
    // are static texts.
    void add(py::Range range, std::string_view code, std::string_view message,
             std::optional<std::string> detail = std::nullopt) {
        pending_.add(range, code, message,
                     detail ? std::optional<std::string_view>(*detail) : std::optional<std::string_view>());
    }

    // The findings in the order they were added; empty when the context
    // holds them for the pipeline.
    Violations take() {
        if (context_.holds_findings()) {
            if (!pending_.empty()) context_.hold(std::exchange(pending_, {}));
            return {};
        }
        return context_.resolve(std::exchange(pending_, {}));
    }

private:
    RuleContext& context_;
    PendingFindings pending_;
};

} // namespace kel::rules
