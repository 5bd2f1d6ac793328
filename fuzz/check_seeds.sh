#!/usr/bin/env bash
# Writes the fuzz seeds into a scratch directory with `fuzz.sh --seeds-only`
# and checks that every source of seeds gave a seed of its own: the
# suppression target takes one per Python seed (200 at most) plus its
# handwritten one, the cli target one per argument list of the command-line
# tests plus three handwritten ones.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

out=$(bash "$root/scripts/fuzz.sh" --seeds-only --build-dir "$work")
echo "$out"
count() { find "$work/corpus/$1" -type f | wc -l; }
printed() { awk -v t="$1" '$1 == t && $2 == "starts" { print $4 }' <<<"$out"; }

python=$(count parser)
expect_suppression=$((python < 200 ? python + 1 : 201))
expect_cli=$(($(find "$root/tests/cli/cases" -name args -type f | wc -l) + 3))
failed=0
check() { # target expected
    local got
    got=$(count "$1")
    if ((got != $2)); then
        echo "FAIL: $1 starts from $got seeds, expected $2" >&2
        failed=1
    fi
    if [[ $(printed "$1") != "$got" ]]; then
        echo "FAIL: fuzz.sh printed '$(printed "$1")' seeds for $1, the corpus holds $got" >&2
        failed=1
    fi
}
((python > 1)) || { echo "FAIL: only $python Python seeds" >&2; failed=1; }
check suppression "$expect_suppression"
check cli "$expect_cli"
for t in tokenizer parser check fix glob config; do
    [[ $(printed "$t") == "$(count "$t")" ]] || { echo "FAIL: the count printed for $t is wrong" >&2; failed=1; }
done
exit $failed
