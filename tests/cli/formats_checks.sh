#!/usr/bin/env bash
# Checks of the output formats and the fix preview that need more than one
# run of kel, or a tool beside it, over a tree of Python sources.
#
# Usage: formats_checks.sh CHECK KEL_BINARY TREE [KEL_OPTIONS...]
#   xml         the junit output is well-formed XML (xmllint)
#   stdin       each file read as `-` with --stdin-filename gives the
#               same findings as the file itself (json output)
#   json-report the json output holds exactly the findings of the full
#               report (node)
#   tty         the concise output is coloured on a terminal (a pseudo-
#               terminal from script(1)) and not in a pipe
#   diff        the --fix --diff output applied with `git apply` and with
#               `patch -p1` to copies of the tree gives byte for byte what
#               --fix writes
# TREE may be "--stdlib": the standard library of the python3 on PATH,
# skipped (status 77) when there is none; `stdin` then takes every 20th
# file, since it runs kel twice a file.
set -u
check=$1
kel=$2
tree=$3
shift 3
options=("$@")

skip() {
    echo "skip: $*"
    exit 77
}

every=1
if [[ $tree == --stdlib ]]; then
    every=20
    command -v python3 >/dev/null || skip "no python3 on PATH for its standard library"
    tree=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])') || skip "no standard library"
fi
[[ -d $tree ]] || skip "no directory $tree"
tree=$(cd "$tree" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kel-formats.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A copy of the tree without compiled files and installed packages.
copy_tree() {
    mkdir -p "$1"
    (cd "$tree" && tar --exclude=site-packages --exclude=__pycache__ -cf - .) | tar -xf - -C "$1"
}

case $check in
xml)
    command -v xmllint >/dev/null || skip "xmllint is not installed (Debian package libxml2-utils)"
    (cd "$tree" && "$kel" --output-format junit "${options[@]}" .) >"$scratch/junit.xml" 2>/dev/null
    [[ $? -le 1 ]] || { echo "FAIL: kel exited with a status above 1"; exit 1; }
    xmllint --noout "$scratch/junit.xml" || { echo "FAIL: junit output is not well-formed"; exit 1; }
    echo "ok   junit output is well-formed"
    ;;
stdin)
    failures=0
    count=0
    index=0
    while IFS= read -r -d '' file; do
        index=$((index + 1))
        ((index % every == 0 || every == 1)) || continue
        from_file=$(cd "$tree" && "$kel" --output-format json "${options[@]}" "$file" 2>&1)
        from_stdin=$(cd "$tree" && "$kel" --output-format json "${options[@]}" --stdin-filename "$file" - <"$tree/$file" 2>&1)
        if [[ $from_file != "$from_stdin" ]]; then
            echo "FAIL: $file gives other findings from standard input"
            diff <(echo "$from_file") <(echo "$from_stdin") | head -10
            failures=$((failures + 1))
        fi
        count=$((count + 1))
    done < <(cd "$tree" && find . -name '*.py' -print0 | sort -z)
    ((failures == 0)) || exit 1
    echo "ok   $count files alike from standard input"
    ;;
json-report)
    command -v node >/dev/null || skip "node is not installed"
    (cd "$tree" && "$kel" "${options[@]}" .) >"$scratch/report.txt" 2>/dev/null
    (cd "$tree" && "$kel" --output-format json "${options[@]}" .) >"$scratch/report.json" 2>/dev/null
    node "$(dirname "$0")/../tools/compare_json_report.js" "$scratch/report.txt" "$scratch/report.json"
    ;;
tty)
    command -v script >/dev/null || skip "script(1) is not installed (Debian package bsdutils)"
    command=$(printf '%q ' "$kel" --output-format concise "${options[@]}" .)
    on_terminal=$(cd "$tree" && env -u NO_COLOR -u FORCE_COLOR script -qec "$command" /dev/null </dev/null)
    in_pipe=$(cd "$tree" && env -u NO_COLOR -u FORCE_COLOR "$kel" --output-format concise "${options[@]}" . | cat)
    [[ $on_terminal == *$'\e['* ]] || { echo "FAIL: no colour on a terminal"; exit 1; }
    [[ $in_pipe != *$'\e['* && -n $in_pipe ]] || { echo "FAIL: escape sequences in a pipe, or no output"; exit 1; }
    echo "ok   coloured on a terminal, plain in a pipe"
    ;;
diff)
    command -v git >/dev/null || skip "git is not installed"
    command -v patch >/dev/null || skip "patch is not installed"
    for copy in fixed git patch; do copy_tree "$scratch/$copy"; done
    (cd "$scratch/fixed" && "$kel" --fix "${options[@]}" . >/dev/null 2>&1)
    (cd "$scratch/git" && "$kel" --fix --diff "${options[@]}" .) >"$scratch/changes.diff" 2>/dev/null
    [[ -s $scratch/changes.diff ]] || { echo "FAIL: the diff is empty"; exit 1; }
    (cd "$scratch/git" && git init -q . && git apply -p1 "$scratch/changes.diff" && rm -rf .git) ||
        { echo "FAIL: git apply refused the diff"; exit 1; }
    (cd "$scratch/patch" && patch -p1 -s <"$scratch/changes.diff") || { echo "FAIL: patch refused the diff"; exit 1; }
    for copy in git patch; do
        if ! diff -r "$scratch/fixed" "$scratch/$copy" >/dev/null; then
            echo "FAIL: the diff applied with $copy differs from what --fix writes"
            diff -r "$scratch/fixed" "$scratch/$copy" | head -20
            exit 1
        fi
    done
    echo "ok   $(grep -c '^+++ ' "$scratch/changes.diff") files: git apply and patch -p1 give what --fix writes"
    ;;
*)
    echo "unknown check $check"
    exit 2
    ;;
esac
