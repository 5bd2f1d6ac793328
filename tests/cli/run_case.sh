#!/usr/bin/env bash
# Runs end-to-end cases against a built kel binary and compares bytes.
#
# Usage: run_case.sh KEL_BINARY CASE_DIR...
#
# A case directory holds:
#   args      the arguments, one per line (no file: no arguments); a line
#             @WORK@ inside an argument stands for the work directory
#   fixture   the name of a folder under tests/cli/fixtures whose files
#             are copied into the work directory before input/ (optional)
#   input/    files copied into a fresh work directory (optional)
#   stdin     what the run reads on standard input (no file: nothing)
#   env       NAME=VALUE lines set in the run's environment (optional);
#             NO_COLOR and FORCE_COLOR are unset unless given here
#   setup     a bash script run inside the work directory first (optional),
#             for what a source tree cannot hold: permissions, odd bytes;
#             its exit status 77 skips the case (for example as root, where
#             permission bits do not stop a read)
#   cwd       the directory, relative to the work directory, to run in
#             (optional; default the work directory itself)
#   stdout    expected standard output (no file: must be empty)
#   stderr    expected standard error (no file: must be empty)
#   status    expected exit status (no file: 0)
#   expected/ files that must hold exactly these bytes after the run,
#             relative to the work directory (optional)
#   check     a bash script run inside the work directory after the run
#             (optional), for what bytes cannot show: links, permissions;
#             a non-zero exit status fails the case
# In stdout, stderr and args the text @WORK@ is replaced by the absolute
# path of the work directory; in stdout and stderr @VERSION@ is replaced by
# $KEL_VERSION (the project version, set by the test registration).
set -u

kel=$1
shift
if [[ $kel != /* ]]; then
    kel=$PWD/$kel
fi
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
failures=0
skipped=0

fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}

compare() { # label expected-file actual-file
    if ! cmp -s "$2" "$3"; then
        fail "$1 differs"
        diff -u --label "expected $1" --label "actual $1" "$2" "$3" | cat -A | head -60
    fi
}

for argument in "$@"; do
    case_name=$(basename "$argument")
    if ! case_dir=$(cd "$argument" 2>/dev/null && pwd); then
        fail "no such case directory"
        continue
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/kel-cli.XXXXXX")
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kel-cli-out.XXXXXX")
    before=$failures

    if [[ -f $case_dir/fixture ]]; then
        cp -R "$fixtures/$(head -n1 "$case_dir/fixture")/." "$work/"
    fi
    if [[ -d $case_dir/input ]]; then
        cp -R "$case_dir/input/." "$work/"
    fi
    if [[ -f $case_dir/setup ]]; then
        (cd "$work" && bash "$case_dir/setup")
        setup_status=$?
        if ((setup_status == 77)); then
            echo "skip $case_name"
            skipped=$((skipped + 1))
            chmod -R u+rwX "$work" 2>/dev/null
            rm -rf "$work" "$scratch"
            continue
        elif ((setup_status != 0)); then
            fail "setup failed"
        fi
    fi

    args=()
    if [[ -f $case_dir/args ]]; then
        while IFS= read -r line || [[ -n $line ]]; do
            args+=("${line//@WORK@/$work}")
        done <"$case_dir/args"
    fi
    run_dir=$work
    if [[ -f $case_dir/cwd ]]; then
        run_dir=$work/$(head -n1 "$case_dir/cwd")
    fi

    stdin_file=/dev/null
    if [[ -f $case_dir/stdin ]]; then
        stdin_file=$case_dir/stdin
    fi
    environment=()
    if [[ -f $case_dir/env ]]; then
        while IFS= read -r line || [[ -n $line ]]; do environment+=("$line"); done <"$case_dir/env"
    fi
    (cd "$run_dir" && exec env -u NO_COLOR -u FORCE_COLOR "${environment[@]}" "$kel" "${args[@]}") \
        <"$stdin_file" >"$scratch/stdout" 2>"$scratch/stderr"
    status=$?

    for stream in stdout stderr; do
        if [[ -f $case_dir/$stream ]]; then
            work_escaped=$(printf '%s' "$work" | sed 's/[&|\\]/\\&/g')
            sed -e "s|@WORK@|$work_escaped|g" -e "s|@VERSION@|${KEL_VERSION:-}|g" "$case_dir/$stream" >"$scratch/expected_$stream"
        else
            : >"$scratch/expected_$stream"
        fi
        compare "$stream" "$scratch/expected_$stream" "$scratch/$stream"
    done

    expected_status=0
    if [[ -f $case_dir/status ]]; then
        expected_status=$(head -n1 "$case_dir/status")
    fi
    if [[ $status != "$expected_status" ]]; then
        fail "exit status $status, expected $expected_status"
    fi

    if [[ -d $case_dir/expected ]]; then
        while IFS= read -r -d '' file; do
            relative=${file#"$case_dir/expected/"}
            if [[ ! -f $work/$relative ]]; then
                fail "file $relative is missing after the run"
            else
                compare "file $relative" "$file" "$work/$relative"
            fi
        done < <(find "$case_dir/expected" -type f -print0)
    fi

    if [[ -f $case_dir/check ]]; then
        (cd "$work" && bash "$case_dir/check") || fail "check failed"
    fi

    if ((failures == before)); then
        echo "ok   $case_name"
    fi
    chmod -R u+rwX "$work" 2>/dev/null
    rm -rf "$work" "$scratch"
done

if ((failures != 0)); then
    exit 1
fi
# A single skipped case tells ctest so.
if ((skipped != 0 && $# == 1)); then
    exit 77
fi
exit 0
