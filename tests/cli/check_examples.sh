#!/usr/bin/env bash
# The sample project in examples/ must show every rule firing: the report's
# first line names every code that `kel docs` lists, and the run exits 1.
set -u
kel=$1
examples=$2
codes=$("$kel" docs | grep -oE '^KEL[A-Z][0-9]{2}' | paste -sd, -)
if [[ -z $codes ]]; then
    echo "kel docs listed no rules"
    exit 1
fi
expected="Run \`kel docs $codes\` for full rule reasoning, or fetch each individually."

output=$(cd "$examples" && "$kel" .)
status=$?
first_line=$(head -n1 <<<"$output")
if [[ $status != 1 || $first_line != "$expected" ]]; then
    echo "examples/ no longer shows every rule (exit status $status); first line:"
    echo "$first_line"
    echo "expected:"
    echo "$expected"
    exit 1
fi
echo "ok   examples"
