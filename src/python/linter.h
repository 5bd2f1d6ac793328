// The lint pipeline of one Python source and the fixer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/language.h"
#include "core/violation.h"
#include "python/rules/context.h"
#include "python/syntax/syntax_error.h"

namespace kel {
struct Config;
}

namespace kel::py {

// What one file's check takes from the configuration.
using rules::FileSettings;

FileSettings file_settings(const Config& config);

// The findings of a text that parses, or its first syntax error.
using SourceCheck = std::variant<Violations, SyntaxError>;

// Parses `source` once and runs every rule over the parse, in the fixed
// order: the tree and size rules, then the token rules; findings covered by
// a suppression comment are dropped. Selection is not applied here.
SourceCheck check_source_extended(std::string_view path, std::string_view source, const FileSettings& settings);

// The same findings as the `check` entry hands them on: each rule's in a
// list of its own, in the same order, with the rules' index of the text's
// lines when there is a finding and every line ends in "\n".
std::variant<CheckedFile, SyntaxError> check_source_lists(std::string_view path, std::string_view source,
                                                          const FileSettings& settings);

// A syntax error of `source` with its positions.
SourceError source_error(const SyntaxError& error, std::string_view source);

// The `check` entry of the Language record: the findings, or the first
// syntax error.
CheckResult check_file(std::string_view path, std::string_view source, const Config& config, CheckState* state);

// The `fix` entry: realigns comment continuations when a KELF05 finding is
// present, inserts a blank line above every KELF01/KELF02 line, and makes
// the text end with a line break. Lines end after "\n" and after a "\r" that
// no "\n" follows, as the findings count them. Never mixes line endings: an
// inserted break copies the break of the neighbouring line ("\r\n", "\r" or
// "\n").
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
