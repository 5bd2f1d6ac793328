#!/usr/bin/env bash
# Standard output that cannot be written (a full disk: /dev/full) fails the
# run with one line naming the cause, whatever the run found: a fixed
# standard input, docs or a report that never arrived is no success.
set -u
kel=$1
if [[ ! -w /dev/full ]]; then
    echo "SKIP: /dev/full is needed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'if ready:\n    go()\nstop()\n' >fixable.py
printf 'VALUE = 1\n' >clean.py
expected="failed to write standard output: No space left on device (os error 28)"
failed=0
# Each case: the arguments, then the file given on standard input ("-" for none).
cases=(
    "docs|-"
    "docs KELF01|-"
    "--help|-"
    "--version|-"
    "help docs|-"
    "--exit-zero fixable.py|-"
    "--output-format json fixable.py|-"
    "--statistics fixable.py|-"
    "--fix --diff fixable.py|-"
    "--show-files .|-"
    "--show-settings clean.py|-"
    "--fix - --stdin-filename fixable.py|fixable.py"
    "--exit-zero - --stdin-filename fixable.py|fixable.py"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r args input <<<"$entry"
    read -ra argv <<<"$args"
    if [[ $input == - ]]; then
        "$kel" "${argv[@]}" >/dev/full 2>err.txt </dev/null
    else
        "$kel" "${argv[@]}" >/dev/full 2>err.txt <"$input"
    fi
    status=$?
    last=$(tail -n1 err.txt)
    if [[ $status != 1 || $last != "$expected" ]]; then
        echo "FAIL: kel $args >/dev/full: status $status, last error line: $last"
        failed=1
    fi
done
# The file that --fix would change stays as it was.
if [[ $(cat fixable.py) != $'if ready:\n    go()\nstop()' ]]; then
    echo "FAIL: a run whose output failed changed fixable.py"
    failed=1
fi
[[ $failed == 0 ]] && echo "ok   ${#cases[@]} runs with a full standard output fail and say why"
exit $failed
