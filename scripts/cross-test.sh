#!/usr/bin/env bash
# Cross-builds kel for another architecture with Debian's cross toolchain
# and runs the unit and end-to-end tests under qemu-user.
#
# Usage: scripts/cross-test.sh aarch64
#
# The arm64 development packages are fetched into build-cross-aarch64/sysroot
# with a private apt state (the host's sources, architecture arm64) and
# unpacked there: nothing is installed into the host's package database, so
# the host's own amd64 packages are left as they are. The build is the
# self-contained one (-DKEL_STATIC=ON), so that qemu needs only the cross
# C library.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
    aarch64) debian_arch=arm64 triple=aarch64-linux-gnu ;;
    *) echo "usage: $0 aarch64" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
build=${CROSS_BUILD:-build-cross-$arch}
[[ $build == /* ]] || build=$PWD/$build
sysroot=$build/sysroot

# Host tools: the cross compiler and the user-mode emulator.
host_packages=(g++-$triple qemu-user cmake ninja-build file)
missing=()
for p in "${host_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
    sudo_cmd=()
    [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The target's development packages, unpacked into the sysroot once (and
# the one shared library whose CMake files insist that it exist).
target_packages=(libicu-dev libre2-dev libfmt-dev libtomlplusplus-dev libpugixml-dev libpugixml1v5 nlohmann-json3-dev
    libcli11-dev libgtest-dev libgmock-dev)
if [[ ! -f $sysroot/.complete ]]; then
    rm -rf "$sysroot"
    state=$build/apt
    mkdir -p "$state/lists/partial" "$state/archives/partial" "$sysroot"
    : >"$state/status"
    apt_options=(-o "APT::Architecture=$debian_arch" -o "APT::Architectures=$debian_arch"
        -o "Dir::State=$state" -o "Dir::State::status=$state/status" -o "Dir::Cache=$state"
        -o "Dir::Cache::archives=$state/archives" -o Debug::NoLocking=1)
    apt-get "${apt_options[@]}" update -qq
    (cd "$state/archives" && apt-get "${apt_options[@]}" download "${target_packages[@]}")
    for deb in "$state"/archives/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
    touch "$sysroot/.complete"
fi

export KEL_CROSS_SYSROOT=$sysroot
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_STATIC=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triple.cmake" -DKEL_CROSS_SYSROOT="$sysroot"
cmake --build "$build" -j "$jobs"

file "$build/kel"
# The unit tests run under the toolchain's emulator; the end-to-end drivers
# run a kel that is a wrapper around it. Death tests fork without
# re-executing the test binary, which the host cannot run by itself (no
# binfmt_misc registration is made); the one death test that insists on
# re-executing is left out.
(cd "$build" && GTEST_DEATH_TEST_STYLE=fast ctest --output-on-failure -j "$jobs" -L unit \
    -E '^Keln04DeathTest\.LoadsTheLexiconOnlyWhenTheApprovedListMisses$')
wrapper=$build/kel-under-qemu
printf '#!/bin/sh\nexec qemu-%s -L /usr/%s "%s" "$@"\n' "$arch" "$triple" "$build/kel" >"$wrapper"
chmod +x "$wrapper"
version=$(sed -nE 's/^project\(kel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[[ $("$wrapper" --version) == "kel $version" ]] || { echo "kel --version under qemu: $("$wrapper" --version)"; exit 1; }
KEL_VERSION=$version tests/cli/run_case.sh "$wrapper" tests/cli/cases/*
tests/cli/check_examples.sh "$wrapper" examples
echo "$arch: unit and end-to-end tests pass under qemu-$arch"
