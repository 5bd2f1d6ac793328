#!/bin/sh
# Builds the test-only rule_dump driver against the libraries of a kel build
# directory (default: build-audit2), after bringing those libraries up to date.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build-audit2}
cmake --build "$build" --target kel_python kel_rules kel_rules_d kel_rules_f kel_rules_n kel_rules_s kel_rules_t >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" "$here/rule_dump.cpp" -o "$build/rule_dump" \
  "$build/libkel_python.a" "$build/libkel_core.a" "$build/libkel_rules.a" "$build/libkel_rules_d.a" "$build/libkel_rules_f.a" \
  "$build/libkel_rules_n.a" "$build/libkel_rules_s.a" "$build/libkel_rules_t.a" "$build/libkel_syntax.a" "$build/libkel_syntax_lex.a" \
  -ltomlplusplus -lfmt -lre2 -licuuc -ldl
echo "$build/rule_dump"
