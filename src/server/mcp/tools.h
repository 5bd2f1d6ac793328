// The tool server's tools: lint, fix and docs, over the lint facade. Knows
// the tools' arguments and results as JSON, nothing of the protocol that
// carries them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/language.h"
#include "core/lint.h"
#include "server/mcp/roots.h"

namespace kel::mcp {

using Json = nlohmann::ordered_json;

// The most text a tool result holds; past it the text is cut and a note
// says how to narrow the request. Structured findings are cut at
// kMaxFindings with `truncated` set.
inline constexpr std::size_t kMaxResultBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxFindings = 5000;

// What a tool call gives back.
struct ToolResult {
    std::string text;  // the text content
    Json structured;   // the structured content (an object), or null
    bool is_error = false;
};

// Asked between files whether the caller still wants the answer.
using StillWanted = std::function<bool()>;

class Tools {
public:
    explicit Tools(const Language& language);

    // The tools as `tools/list` lists them: name, title, description,
    // input and output schemas, annotations.
    Json list() const;
    // Whether `name` is one of the tools.
    bool has(std::string_view name) const;
    // Runs one tool. Arguments of the wrong shape give an error result
    // that says what was expected.
    ToolResult call(std::string_view name, const Json& arguments, const Roots& roots, const StillWanted& wanted);

private:
    ToolResult lint(const Json& arguments, const Roots& roots, const StillWanted& wanted);
    ToolResult fix(const Json& arguments, const Roots& roots, const StillWanted& wanted);
    ToolResult docs(const Json& arguments);

    const Language& language_;
    std::unique_ptr<LintContext> context_;
};

} // namespace kel::mcp
