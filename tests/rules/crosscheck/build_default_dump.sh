#!/bin/sh
# Builds the test-only default_rules_dump driver against the libraries of a
# kel build directory (default: build-ruleaudit), after bringing those
# libraries up to date.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build-ruleaudit}
cmake --build "$build" --target kel kel_rules_d kel_rules_f kel_rules_n kel_syntax >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" "$here/default_rules_dump.cpp" -o "$build/default_rules_dump" \
  "$build/libkel_rules_d.a" "$build/libkel_rules_f.a" "$build/libkel_rules_n.a" \
  "$build/libkel_syntax.a" "$build/libkel_syntax_lex.a" -licuuc -lfmt
echo "$build/default_rules_dump"
