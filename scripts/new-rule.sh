#!/usr/bin/env bash
# Creates the files of a new rule and registers it:
#
#   scripts/new-rule.sh KELX07 subject_words
#
# writes src/python/rules/kelx07_subject_words.{h,cpp} (its descriptor and a
# placeholder check that reports every `pass` statement), its page
# src/python/docs/KELX07.md and its test tests/rules/kelx/, and adds its line
# to the registry. The build and the tests pass at once, except the four
# that list every rule: tests/cli/check_examples.sh wants the rule to fire
# in examples/, and the docs_list, format_sarif and show_settings cases want
# their golden output with the new rule in it.
# Then replace the placeholder check, its texts, page and test with the
# rule's own; CONTRIBUTING.md walks through it.
set -euo pipefail

usage() {
    echo "usage: scripts/new-rule.sh CODE name   (CODE like KELD07, name in lower_snake_case)" >&2
    exit 2
}
[[ $# -eq 2 ]] || usage
code=$1
name=$2
[[ $code =~ ^KEL([DFNST])([0-9]{2})$ ]] || { echo "error: CODE must be KEL, a family letter (D, F, N, S, T) and two digits" >&2; exit 2; }
[[ $name =~ ^[a-z][a-z0-9_]*$ ]] || { echo "error: name must be lower_snake_case" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
lower=$(tr 'A-Z' 'a-z' <<<"$code")
family=${lower:3:1}
stem=${lower}_${name}
rules=$root/src/python/rules
registry=$rules/registry.cpp
tests=$root/tests/rules/kel$family

if grep -q "RULE($lower)" "$registry"; then
    echo "error: $code is already registered in src/python/rules/registry.cpp" >&2
    exit 1
fi
for file in "$rules/$stem.h" "$rules/$stem.cpp" "$root/src/python/docs/$code.md" "$tests/${stem}_test.cpp"; do
    if [[ -e $file ]]; then
        echo "error: ${file#"$root"/} exists" >&2
        exit 1
    fi
done
# The registry lists the tree rules before the token rules, which start at
# KELF04's line.
if ! grep -q '^    RULE(kelf04) ' "$registry"; then
    echo "error: src/python/rules/registry.cpp has no RULE(kelf04) line to insert before" >&2
    exit 1
fi

entry=check_${name}
title=$(tr '_' ' ' <<<"$name")
title=${title^}

cat >"$rules/$stem.h" <<EOF
#pragma once

#include <string_view>

#include "core/violation.h"
#include "python/syntax/ast.h"

namespace kel::rules {

// The findings of $code in one module, for a tree checked on its own.
Violations $entry(std::string_view path, const py::Module& module, std::string_view source);

} // namespace kel::rules
EOF

cat >"$rules/$stem.cpp" <<EOF
// $code: (say what the rule flags). The placeholder check below reports
// every \`pass\` statement; replace it with the rule's own.
#include "python/rules/$stem.h"

#include <cstdint>
#include <string_view>

#include "python/rules/context.h"
#include "python/rules/registry.h"
#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "$code";
constexpr std::string_view kMessage = "Statement must not be a bare pass";
constexpr std::string_view kMessages[] = {kMessage};

// Scans the statements of the kinds it looks at in the shared listing of
// the walk, in walk order.
Violations check_in_context(RuleContext& context) {
    FindingSink sink(context);
    const py::WalkIndex& walk = context.walk();
    for (const std::uint32_t at : walk.positions(py::StmtKind::Pass)) {
        const py::Stmt& stmt = walk[at].stmt();
        sink.add(stmt.range, kCode, kMessage);
    }
    return sink.take();
}

} // namespace

Violations $entry(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

extern constinit const RuleDescriptor ${lower}_rule{
    .code = kCode,
    .title = "$title",
    .summary = "A statement is a bare pass.",
    .fix_hint = "Remove the pass statement",
    .rationale = "A placeholder that says why the rule exists.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
EOF

cat >"$root/src/python/docs/$code.md" <<EOF
# $code - $title

Flags every \`pass\` statement (a placeholder: say what the rule flags).

## Why

Say why the rule exists.

## Examples

### Bad

\`\`\`python
def handle():
    pass
\`\`\`

The \`pass\` is reported.

### Good

\`\`\`python
def handle():
    return None
\`\`\`

## What is not flagged

Say what the rule leaves alone.

## Fix

$code is report-only; remove the \`pass\` statement.
EOF

mkdir -p "$tests"
cat >"$tests/${stem}_test.cpp" <<EOF
#include "python/rules/$stem.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

constexpr std::string_view kCode = "$code";
constexpr std::string_view kMessage = "Statement must not be a bare pass";

TEST(${code}, PlaceholderReportsEachPassStatement) {
    testing::expect_cases($entry, kCode, kMessage,
                          {
                              {"a pass statement", "def f():\n    pass\n", {{2, 5}}},
                              {"no pass statement", "x = 1\n", {}},
                          });
}

} // namespace
} // namespace kel::rules
EOF

line=$(printf '    %-115s\\' "RULE($lower)")
awk -v line="$line" '/^    RULE\(kelf04\) / && !done { print line; done = 1 } { print }' "$registry" >"$registry.new"
mv "$registry.new" "$registry"

echo "created src/python/rules/$stem.{h,cpp}, src/python/docs/$code.md, tests/rules/kel$family/${stem}_test.cpp"
echo "registered $code in src/python/rules/registry.cpp"
