#!/usr/bin/env bash
# Builds kel in release mode, installs the peers it is compared with, and
# prints the comparison table.
# Usage: bench/run.sh [CORPUS] [--runs N] [--scaling] [--markdown FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's peers, and GNU time for peak RSS. python3-flake8 ships the
# module; bench.py runs it as `python3 -m flake8` when the `flake8` command
# is absent.
peers=(python3-flake8 pycodestyle pylint time)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=(); [[ "$(id -u)" != 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
# The WebAssembly peer, from the npm registry, kept inside bench/.node.
if command -v npm > /dev/null && [[ ! -d bench/.node/node_modules/@astral-sh/ruff-wasm-nodejs ]]; then
  mkdir -p bench/.node
  (cd bench/.node && npm install --silent --no-audit --no-fund @astral-sh/ruff-wasm-nodejs) ||
    echo "warning: could not install the WebAssembly peer; its row is left out" >&2
fi

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=ON > /dev/null
cmake --build build-release --target kel kel_stages > /dev/null
PYENV_VERSION=3.13.0 python3 bench/bench.py build-release/kel --stages build-release/kel_stages "$@"
# The language server: edit latency on a 5,000-line file and memory with
# 200 open files.
PYENV_VERSION=3.13.0 python3 bench/server.py build-release/kel
