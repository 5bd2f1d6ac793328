#!/usr/bin/env bash
# Uses the hooks of .pre-commit-hooks.yaml from a throwaway hook repository
# in a throwaway project, through pre-commit's own git hook, with the built
# kel on PATH: a commit of a file with a finding is refused with the report
# shown; a file with a fixable finding is fixed by kel-fix and the commit
# refused (the file changed); committing the fixed file passes.
#
# Usage: check_pre_commit.sh KEL_BINARY HOOKS_FILE [UNPACKED_ROOT]
# UNPACKED_ROOT is where scripts/fetch-pre-commit.sh unpacked pre-commit;
# without it (or when it is not there) the installed pre-commit is used.
# Exits 77 (skip) when there is neither.
set -u
kel=$(realpath "$1")
hooks_file=$(realpath "$2")
unpacked=${3:-}
if [[ -n $unpacked && -f $unpacked/.complete ]]; then
    export PYTHONPATH=$unpacked/root/usr/lib/python3/dist-packages${PYTHONPATH:+:$PYTHONPATH}
    pre_commit=(/usr/bin/python3 -m pre_commit)
elif command -v pre-commit >/dev/null; then
    pre_commit=(pre-commit)
elif /usr/bin/python3 -c 'import pre_commit' 2>/dev/null; then
    pre_commit=(/usr/bin/python3 -m pre_commit)
else
    echo "pre-commit is neither unpacked (scripts/fetch-pre-commit.sh) nor installed"
    exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# kel on PATH under its own name; pre-commit's cache kept inside the test.
mkdir "$work/bin"
ln -s "$kel" "$work/bin/kel"
export PATH=$work/bin:$PATH PRE_COMMIT_HOME=$work/cache HOME=$work
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_COMMITTER_NAME=test
export GIT_COMMITTER_EMAIL=test@example.org GIT_CONFIG_NOSYSTEM=1

git init -q "$work/hooks"
cp "$hooks_file" "$work/hooks/.pre-commit-hooks.yaml"
git -C "$work/hooks" add .pre-commit-hooks.yaml
git -C "$work/hooks" commit -qm hooks
rev=$(git -C "$work/hooks" rev-parse HEAD)

project=$work/project
git init -q "$project"
cd "$project" || exit 1
cat >.pre-commit-config.yaml <<YAML
repos:
  - repo: $work/hooks
    rev: $rev
    hooks:
      - id: kel-fix
      - id: kel
YAML
git add .pre-commit-config.yaml
git commit -qm config
"${pre_commit[@]}" install >/dev/null || fail "pre-commit install failed"

# A finding that has no automatic fix: refused, the report shown.
printf 'x = 1\n' >finding.py
git add finding.py
if output=$(git commit -m finding 2>&1); then
    fail "a commit with a KELN03 finding went through"
fi
grep -q 'KELN03' <<<"$output" || fail "the refused commit does not show the report: $output"
grep -q 'Run `kel docs' <<<"$output" || fail "the refused commit does not show kel's report"
[[ $(git rev-list --count HEAD) == 1 ]] || fail "the refused commit was made"
git rm -q --cached finding.py
rm finding.py

# A fixable finding: kel-fix rewrites the file and fails this first run.
printf 'def compute_total():\n    total = 1\n    return total\n' >fixable.py
git add fixable.py
if output=$(git commit -m fixable 2>&1); then
    fail "a commit with a fixable KELF02 finding went through unchanged"
fi
grep -q 'files were modified by this hook' <<<"$output" || fail "kel-fix did not report a change: $output"
[[ $(cat fixable.py) == $'def compute_total():\n    total = 1\n\n    return total' ]] ||
    fail "kel-fix did not insert the blank line: $(cat -A fixable.py)"

# The fixed file is clean: the commit passes.
git add fixable.py
output=$(git commit -m fixed 2>&1) || fail "the commit of the fixed file was refused: $output"
[[ $(git rev-list --count HEAD) == 2 ]] || fail "the fixed file was not committed"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "ok   pre-commit: kel refuses a finding, kel-fix fixes and fails once, a clean commit passes"
