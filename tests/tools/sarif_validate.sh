#!/usr/bin/env bash
# Validates kel's SARIF output over a tree with Microsoft's SARIF validator
# (the npm package @microsoft/sarif-multitool, installed into
# tests/tools/node by scripts/install-node-tools.sh). Fails on any error
# the validator reports; warnings are shown but pass. Skips (status 77)
# when the validator is not installed, as when the npm registry cannot be
# reached.
#
# Usage: sarif_validate.sh KEL_BINARY TREE [KEL_OPTIONS...]
set -u
kel=$1
tree=$2
shift 2
tool=$(cd "$(dirname "$0")/node" && pwd)/node_modules/.bin/sarif-multitool
if [[ ! -x $tool ]]; then
    echo "skip: the SARIF validator is not installed; run scripts/install-node-tools.sh (it needs the npm registry)"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kel-sarif.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
(cd "$tree" && "$kel" --output-format sarif "$@" .) >"$scratch/kel.sarif" 2>"$scratch/kel.err"
status=$?
if ((status > 1)); then
    echo "FAIL: kel exited with status $status"
    cat "$scratch/kel.err"
    exit 1
fi
"$tool" validate "$scratch/kel.sarif" --max-file-size-in-kb 4000000 --output "$scratch/validation.sarif" >"$scratch/validator.txt" 2>&1
cat "$scratch/validator.txt"
if grep -q ': error ' "$scratch/validator.txt" || ! grep -q 'Analysis completed successfully' "$scratch/validator.txt"; then
    echo "FAIL: the SARIF validator found errors"
    exit 1
fi
echo "ok   the SARIF output validates"
