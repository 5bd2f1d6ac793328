#!/usr/bin/env bash
# Installs the npm packages that some tests run (tests/tools/node: the SARIF
# validator, the tool server's SDK, the language server's protocol client)
# into tests/tools/node/node_modules, when they are missing or
# older than the lock file. They are test tools only; kel never needs them.
# Without npm or without the npm registry this warns and exits 0: the tests
# that need the tools then skip and say why.
set -uo pipefail
cd "$(dirname "$0")/../tests/tools/node"

if ! command -v npm >/dev/null; then
    echo "warning: npm is not installed; the tests that need npm packages will skip" >&2
    exit 0
fi
if [[ -f node_modules/.package-lock.json && node_modules/.package-lock.json -nt package-lock.json ]]; then
    exit 0
fi
echo "Installing npm test tools in tests/tools/node"
if ! timeout 600 npm ci --no-audit --no-fund --loglevel=error; then
    echo "warning: npm ci failed (is the npm registry reachable?); the tests that need npm packages will skip" >&2
fi
exit 0
