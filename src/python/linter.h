// The lint pipeline of one Python source and the fixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/language.h"
#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/parser.h"
#include "python/syntax/syntax_error.h"

namespace kel {
struct Config;
}

namespace kel::py {

// What one file's check takes from the configuration.
using rules::FileSettings;

FileSettings file_settings(const Config& config);

// What the front end keeps from one check to the next for one caller (a
// run, an open document): the parser's and the rules' buffers, each at the
// size the largest text so far needed, except that a text larger than
// kLargeText leaves nothing behind.
class PythonCheckState final : public CheckState {
public:
    static constexpr std::size_t kLargeText = std::size_t{4} << 20;

    ParseBuffers parse;
    rules::RuleBuffers rules;

    // Lets go of the buffers after a text larger than kLargeText.
    void after_check(std::size_t text_size);
    // The bytes kept for the next check.
    std::size_t retained_bytes() const;
};

// The `make_state` entry of the Language record.
std::unique_ptr<CheckState> make_check_state();

// The findings of a text that parses, or its first syntax error.
using SourceCheck = std::variant<Violations, SyntaxError>;

// Parses `source` once and runs every rule over the parse, in the fixed
// order: the tree and size rules, then the token rules; findings covered by
// a suppression comment are dropped. Selection is not applied here.
// `state`, when given, lends its buffers.
SourceCheck check_source_extended(std::string_view path, std::string_view source, const FileSettings& settings,
                                  PythonCheckState* state = nullptr);

// The same findings as the `check` entry hands them on: each rule's in a
// list of its own, in the same order, with the rules' index of the text's
// lines when there is a finding and every line ends in "\n".
std::variant<CheckedFile, SyntaxError> check_source_lists(std::string_view path, std::string_view source,
                                                          const FileSettings& settings,
                                                          PythonCheckState* state = nullptr);

// A syntax error of `source` with its positions.
SourceError source_error(const SyntaxError& error, std::string_view source);

// The `check` entry of the Language record: the findings of the rules
// `enabled` flags (in catalogue order; every rule when empty), or the first
// syntax error.
CheckResult check_file(std::string_view path, std::string_view source, const Config& config, CheckState* state,
                       std::span<const bool> enabled = {});

// The `fix` entry: makes the findings' edits (the fixable rules fill them
// in: a blank line above a KELF01/KELF02 line, a realigned KELF05 comment),
// each once, and makes the text end with a line break, which copies the
// break of the line above ("\r\n", "\r" or "\n").
std::string apply_fixes(std::string_view source, const Violations& violations);

// The `fix` entry of the Language record: `apply_fixes`, kept only when the
// fixed text still parses to the same program, that is to the same tokens
// apart from comments and line breaks that end no statement; nothing when
// the fix would change what the program means.
std::optional<std::string> fix_file(std::string_view source, const Violations& violations);

// True when both texts parse and give the same significant tokens (comments,
// non-logical line breaks and the spelling of statement-ending breaks and
// indentation aside).
bool same_program(std::string_view before, std::string_view after);

} // namespace kel::py
