#!/usr/bin/env bash
# Installs the wheel into a fresh virtual environment with pip, offline,
# and checks it: the platform tag names the glibc the binary needs, `kel`
# and `python -m kel` run from inside the environment with the version of
# the wheel, and the installed kel lints the sample project exactly as the
# built kel does.
#
# Usage: check_wheel.sh WHEEL_DIR KEL_BINARY EXAMPLES_DIR
# Exits 77 (skip) when WHEEL_DIR holds no wheel yet (`make wheel` makes it).
set -u
shopt -s nullglob
wheels=("$1"/kel-*.whl)
kel=$(realpath "$2")
examples=$(realpath "$3")
if ((${#wheels[@]} != 1)); then
    echo "no single kel-*.whl in $1 (found ${#wheels[@]}): run make wheel first"
    exit 77
fi
wheel=${wheels[0]}
python=${KEL_PYTHON:-/usr/bin/python3}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# kel-VERSION-py3-none-manylinux_2_N_ARCH.whl, N the newest GLIBC_2.N the
# binary asks for.
name=$(basename "$wheel")
[[ $name =~ ^kel-([0-9.]+)-py3-none-manylinux_2_([0-9]+)_(x86_64|aarch64)\.whl$ ]] || fail "wheel name $name"
version=${BASH_REMATCH[1]}
glibc_minor=${BASH_REMATCH[2]}
needed=$(objdump -T "$kel" | grep -oE 'GLIBC_2\.[0-9]+' | cut -d. -f2 | sort -n | tail -1)
[[ $glibc_minor == "$needed" ]] || fail "tag says glibc 2.$glibc_minor, the binary needs 2.$needed"

venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
"$python" -m venv "$venv/env" || fail "python3 -m venv failed"
"$venv/env/bin/pip" install --quiet --no-index --disable-pip-version-check "$wheel" || fail "pip install failed"
[[ $("$venv/env/bin/kel" --version) == "kel $version" ]] || fail "kel --version: $("$venv/env/bin/kel" --version)"
[[ $("$venv/env/bin/python" -m kel --version) == "kel $version" ]] || fail "python -m kel --version failed"
# From inside the environment, as a user of it would: kel on its PATH.
expected=$(cd "$examples" && "$kel" .)
expected_status=$?
actual=$(cd "$examples" && PATH=$venv/env/bin:/usr/bin:/bin kel .)
actual_status=$?
[[ $actual == "$expected" && $actual_status == "$expected_status" && -n $actual ]] ||
    fail "the installed kel lints examples/ differently (status $actual_status, built: $expected_status)"
actual=$(cd "$examples" && PATH=$venv/env/bin:/usr/bin:/bin python -m kel .)
[[ $actual == "$expected" ]] || fail "python -m kel lints examples/ differently"

"$venv/env/bin/pip" uninstall --quiet --yes kel || fail "pip uninstall failed"
[[ ! -e $venv/env/bin/kel ]] || fail "bin/kel left behind by pip uninstall"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "ok   $name: installs offline into a venv, runs as kel and python -m kel"
