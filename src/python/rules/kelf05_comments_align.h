#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/rules/util/comments.h"
#include "python/syntax/parser.h"

namespace kel::rules {

Violations check_comment_alignment(std::string_view path, const py::ParseResult& parse, std::string_view source);

// The findings of this rule among the comments of one file (as
// collect_comments gives them).
Violations comment_alignment_findings(std::string_view path, std::span<const Comment> comments);

// The findings of this rule in one block whose header is neither exempt nor
// faulty (is_exempt, header_fault), appended to `findings`; for a caller
// that has already judged the header.
void add_block_alignment_findings(std::string_view path, const CommentBlock& block, Violations& findings);

// Realigns every misaligned comment continuation of `text`; returns the
// text unchanged when it does not parse.
std::string fix_comment_alignment(std::string_view text);

} // namespace kel::rules
