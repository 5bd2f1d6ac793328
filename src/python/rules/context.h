// What one check of one file hands every rule: the file's path and text,
// its parse, the settings the configuration gives the rules, and the passes
// that several rules share, each run on first use and kept for the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/parser.h"

namespace kel::rules {

// What the rules take from the configuration.
struct FileSettings {
    std::vector<std::string> action_verbs;       // extra verbs for KELN04
    std::uint64_t module_line_limit = 500;       // KELS01
    std::uint64_t test_module_line_limit = 2000; // KELS02
};

// The findings of the two blank-line rules, from one walk over the
// statement lists.
struct BlankLineFindings {
    Violations after_block;
    Violations before_return;
};

// The findings of the three token rules, from one pass over the tokens.
struct TokenRuleFindings {
    Violations comment_shape;
    Violations comment_alignment;
    Violations string_continuation;
};

// One file's check as the rules see it. Lives for one check; `parse`'s
// tokens may be let go once every rule that reads them has run.
class RuleContext {
public:
    RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse,
                const FileSettings& settings)
        : path_(path), source_(source), parse_(parse), settings_(settings) {}
    RuleContext(const RuleContext&) = delete;
    RuleContext& operator=(const RuleContext&) = delete;

    std::string_view path() const { return path_; }
    std::string_view source() const { return source_; }
    const py::ParseResult& parse() const { return parse_; }
    const py::Module& module() const { return parse_.module; }
    const FileSettings& settings() const { return settings_; }

    // The shared passes; each rule moves its own list out.
    BlankLineFindings& blank_lines();
    TokenRuleFindings& token_rules();

private:
    std::string_view path_;
    std::string_view source_;
    const py::ParseResult& parse_;
    const FileSettings& settings_;
    std::optional<BlankLineFindings> blank_lines_;
    std::optional<TokenRuleFindings> token_rules_;
};

} // namespace kel::rules
