#!/usr/bin/env bash
# Runs the protocol-client tests of `kel server` (server.test.js) against
# the kel binary given as $1. The client is one of the npm test tools that
# scripts/install-node-tools.sh installs in tests/tools/node; without node
# or without those tools the tests are skipped (status 77).
set -uo pipefail
kel="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
modules="$here/../../tools/node/node_modules"
if ! command -v node > /dev/null; then
  echo "SKIP: node is needed (scripts/install-deps.sh installs it)"
  exit 77
fi
if [[ ! -d "$modules/vscode-languageserver-protocol" ]]; then
  echo "SKIP: the protocol client is not installed (run scripts/install-node-tools.sh; it needs the npm registry)"
  exit 77
fi
cd "$here" && KEL="$kel" NODE_PATH="$modules" exec node --test server.test.js
