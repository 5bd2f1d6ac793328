#!/usr/bin/env bash
# A second `kel --fix` over a tree that one `kel --fix` has fixed changes
# no byte, and what the first leaves of the fixable rules' findings is the
# same whatever the line breaks. The tree is a Python standard library
# (KEL_FIX_TREE, else the one of python3) in five forms: as it is, with
# "\r\n", with lone "\r", with the three mixed, and with a byte-order mark.
#
# Usage: fix_is_stable.sh KEL_BINARY
set -u
kel=$1
if [[ $kel != /* ]]; then
    kel=$PWD/$kel
fi
here=$(cd "$(dirname "$0")" && pwd)

tree=${KEL_FIX_TREE:-}
if [[ -z $tree ]]; then
    if ! tree=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])' 2>/dev/null); then
        echo "skip: no python3 to find a standard library (set KEL_FIX_TREE)"
        exit 77
    fi
fi
if [[ ! -d $tree ]]; then
    echo "skip: no tree at $tree"
    exit 77
fi

# The fix syncs every file it writes: in memory that costs nothing.
scratch=${TMPDIR:-/tmp}
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
    scratch=/dev/shm
fi
work=$(mktemp -d "$scratch/kel-fix-stable.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/line_break_variants.py" "$tree" "$work/tree" || exit 1

# Runs the fix over the whole tree. Files that do not parse are reported
# and left alone (status 1); anything worse, a crash, fails the test.
fix() {
    (cd "$work/tree" && "$kel" --isolated --select ALL --fix .) >"$work/$1.out" 2>"$work/$1.err"
    local status=$?
    if ((status > 1)); then
        echo "kel --fix exited with status $status on the $1 pass"
        head -20 "$work/$1.err"
        exit 1
    fi
    tail -n1 "$work/$1.out"
}
sums() { (cd "$work/tree" && find . -type f -print0 | sort -z | xargs -0 sha1sum) >"$work/$1.sums"; }

sums original
fix first
sums first
if cmp -s "$work/original.sums" "$work/first.sums"; then
    echo "the first fix changed nothing: the test proves nothing"
    exit 1
fi
# The fixed tree, kept to show what a second pass changes: hard links
# suffice, since the fix replaces a file by a new one.
cp -al "$work/tree" "$work/after-first"
# The findings the fix leaves (a continuation whose marks stand right of
# its header's word cannot be realigned), per form of the tree.
(cd "$work/tree" && "$kel" --isolated --select KELF01,KELF02,KELF05 --output-format concise .) \
    2>"$work/left.err" >"$work/left.out"
if (($? > 1)); then
    echo "the lint after the fix failed:"
    head -20 "$work/left.err"
    exit 1
fi
for form in crlf cr mixed bom; do
    if ! diff <(sed -n 's|^\./lf/||p' "$work/left.out") <(sed -n "s|^\./$form/||p" "$work/left.out") \
        >"$work/left.diff"; then
        echo "the fix leaves other findings in the $form form than in the lf form:"
        head -20 "$work/left.diff"
        exit 1
    fi
done

fix second
sums second
if ! cmp -s "$work/first.sums" "$work/second.sums"; then
    changed=$(diff "$work/first.sums" "$work/second.sums" | sed -n 's/^> [0-9a-f]*  //p')
    echo "the second fix changed $(wc -l <<<"$changed") files:"
    head -20 <<<"$changed"
    first=$(head -n1 <<<"$changed")
    diff -u "$work/after-first/$first" "$work/tree/$first" | cat -A | head -40
    exit 1
fi
echo "the second fix changed nothing"
