#!/usr/bin/env bash
# The sample project in examples/ must show every rule firing: the report's
# first line names all 21 codes, and the run exits 1.
set -u
kel=$1
examples=$2
codes=KELD01,KELD02,KELD03,KELD04,KELD05,KELD06,KELF01,KELF02,KELF03,KELF04,KELF05
codes+=,KELN01,KELN02,KELN03,KELN04,KELS01,KELS02,KELT01,KELT02,KELT03,KELT04
expected="Run \`kel docs $codes\` for full rule reasoning, or fetch each individually."

output=$(cd "$examples" && "$kel" .)
status=$?
first_line=$(head -n1 <<<"$output")
if [[ $status != 1 || $first_line != "$expected" ]]; then
    echo "examples/ no longer shows every rule (exit status $status); first line:"
    echo "$first_line"
    exit 1
fi
echo "ok   examples"
