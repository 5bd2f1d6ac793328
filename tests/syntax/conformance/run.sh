#!/usr/bin/env bash
# Runs a conformance script with the reference Python (3.13), or exits with
# 77 (skipped) when that Python is not installed.
set -u
script="$1"
shift
for candidate in "env PYENV_VERSION=3.13.0 python3" "python3.13"; do
    if $candidate -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
        exec $candidate "$script" "$@"
    fi
done
echo "SKIP: Python 3.13 is not installed (tried pyenv 3.13.0 and python3.13)"
exit 77
