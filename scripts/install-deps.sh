#!/usr/bin/env bash
# Installs the Debian packages that building and testing kel need, skipping
# what is already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config ccache
  libcli11-dev libtomlplusplus-dev libre2-dev libicu-dev libfmt-dev
  nlohmann-json3-dev libpugixml-dev libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  git patch python3
)
# What `make dist`, `make deb`, `make wheel` and their install tests use:
# CPack's DEB generator and lintian, Debian's Python tools for an offline
# wheel and virtual environment, man, and the shells whose completions are
# checked. pre-commit is unpacked beside the build instead
# (scripts/fetch-pre-commit.sh); python3-yaml is the one module of its own
# it takes from the system.
if [[ "${KEL_WITH_PACKAGING:-0}" == 1 ]]; then
  packages+=(
    binutils dpkg-dev file lintian man-db git
    python3 python3-pip python3-setuptools python3-wheel python3-venv python3-yaml
    bash-completion zsh fish
  )
fi
# Node and npm for the test tools of tests/tools/node; a Node.js installed
# some other way (with its own npm) is used as it is.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
# Neovim, whose built-in client drives the language server in a test.
packages+=(neovim)
if [[ "${KEL_WITH_FUZZ:-0}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ "$(id -u)" != 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
