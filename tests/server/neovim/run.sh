#!/usr/bin/env bash
# Runs client.lua in a headless Neovim against the kel binary given as $1,
# with the expected findings and fixed text made by that binary's command
# line. Skipped (status 77) when Neovim is not installed.
set -euo pipefail
kel="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v nvim > /dev/null; then
  echo "SKIP: Neovim is needed (scripts/install-deps.sh installs it)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/fixture.py" "$work/fixture.py"
cp "$here/fixture.py" "$work/fixed.py"
cd "$work"
"$kel" --output-format json fixture.py > expected.json || true
"$kel" --fix fixed.py > /dev/null || true
export KEL="$kel" FIXTURE="$work/fixture.py" EXPECTED="$work/expected.json" FIXED="$work/fixed.py"
HOME="$work" XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" XDG_STATE_HOME="$work" \
  timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $here/client.lua" < /dev/null
