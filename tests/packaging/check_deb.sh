#!/usr/bin/env bash
# Installs the Debian package into a throwaway root with dpkg --root, as a
# user's dpkg -i would lay it out, and checks it: lintian reports no error
# or warning, the installed kel prints the package's version and lints the
# sample project exactly as the built kel does, `man kel` shows the page,
# the completions, copyright and changelog are where Debian looks for
# them, and a purge leaves nothing behind.
#
# Usage: check_deb.sh DEB_DIR KEL_BINARY EXAMPLES_DIR
# Exits 77 (skip) when DEB_DIR holds no package yet (`make deb` makes it).
set -u
shopt -s nullglob
debs=("$1"/kel_*.deb)
kel=$(realpath "$2")
examples=$(realpath "$3")
if ((${#debs[@]} != 1)); then
    echo "no single kel_*.deb in $1 (found ${#debs[@]}): run make deb first"
    exit 77
fi
deb=${debs[0]}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lintian_out"
grep -E '^[EW]: ' <<<"$lintian_out" && fail "lintian reports errors or warnings"

version=$(dpkg-deb -f "$deb" Version)
[[ $(basename "$deb") == "kel_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ]] || fail "file name $(basename "$deb")"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
# The throwaway root has no libc6 package to satisfy the dependency; and a
# slimmed machine's dpkg configuration may leave out documentation, which
# this test is about.
dpkg --root="$root" --log=/dev/null --force-depends --path-include='/usr/share/*' -i "$deb" >/dev/null 2>"$root.err" ||
    fail "dpkg -i: $(cat "$root.err")"
rm -f "$root.err"

installed=$root/usr/bin/kel
[[ -x $installed ]] || fail "no /usr/bin/kel"
[[ $("$installed" --version) == "kel $version" ]] || fail "kel --version says '$("$installed" --version)', not 'kel $version'"
expected=$(cd "$examples" && "$kel" .)
expected_status=$?
actual=$(cd "$examples" && "$installed" .)
actual_status=$?
[[ $actual == "$expected" && $actual_status == "$expected_status" ]] ||
    fail "the installed kel lints examples/ differently (status $actual_status, built: $expected_status)"
[[ -n $actual ]] || fail "the installed kel reports nothing on examples/"

for file in usr/share/man/man1/kel.1.gz usr/share/bash-completion/completions/kel \
    usr/share/zsh/vendor-completions/_kel usr/share/fish/vendor_completions.d/kel.fish \
    usr/share/doc/kel/copyright usr/share/doc/kel/changelog.gz; do
    [[ -f $root/$file ]] || fail "no /$file"
done
page=$(MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat kel 2>&1)
grep -q "kel - opinionated, agent-first Python linter" <<<"$page" || fail "man kel: $(head -3 <<<"$page")"
grep -q "kel $version" <<<"$page" || fail "man kel does not name version $version"
zcat "$root/usr/share/doc/kel/changelog.gz" | head -1 | grep -qF "kel ($version)" || fail "changelog does not start at $version"

dpkg --root="$root" --log=/dev/null --purge kel >/dev/null || fail "dpkg --purge failed"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
    -not -path './var/lib/dpkg/*')
[[ -z $left ]] || fail "left behind after purge: $left"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "ok   $(basename "$deb"): lintian clean, installs, runs, shows its man page, purges clean"
