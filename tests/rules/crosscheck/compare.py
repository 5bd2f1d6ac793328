"""Compares the C++ rules with the Python references over a corpus.

Usage: PYENV_VERSION=3.13.0 python3 compare.py CODES DUMP [--verbs a,b] DIR_OR_FILE...

CODES is a comma-separated list; each code is sent to the reference that
knows it. DUMP is the kel_rule_dump driver of a build (build/kel_rule_dump). Prints, per code, the number
of findings on each side and every file whose findings differ (as a
unified diff of that file's lines), and exits 1 when anything differs.
Files that are not UTF-8 (the linter does not read them) or that our parser
rejects are left out; a file only CPython rejects shows as a difference.
"""

import difflib
import os
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = {
    "KELD01": "reference_design.py", "KELD02": "reference_design.py",
    "KELD03": "reference_design.py", "KELD06": "reference_design.py",
    "KELN01": "reference_naming.py", "KELN02": "reference_naming.py",
    "KELN04": "reference_naming.py",
    "KELT01": "reference_tests.py", "KELT02": "reference_tests.py",
    "KELT03": "reference_tests.py", "KELT04": "reference_tests.py",
    "KELF03": "reference_misc.py", "KELS": "reference_misc.py",
}


def collect(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                for n in sorted(names):
                    if n.endswith(".py"):
                        files.append(os.path.join(root, n))
        else:
            files.append(p)
    return files


def by_file(text):
    groups = defaultdict(list)
    for line in text.splitlines():
        # The path is everything before the ":line:col:" part.
        head, _, rest = line.partition(": KEL")
        path = head.rsplit(":", 2)[0]
        groups[path].append(line)
    return groups


def main():
    codes = sys.argv[1].split(",")
    dump = sys.argv[2]
    rest = sys.argv[3:]
    verbs = []
    if rest[:1] == ["--verbs"]:
        verbs = ["--verbs", rest[1]]
        rest = rest[2:]
    files = collect(rest)
    stdin = "\n".join(files) + "\n"
    env = dict(os.environ, PYENV_VERSION="3.13.0")
    failed = False
    for code in codes:
        ours = subprocess.run([dump, code] + verbs + ["-"], input=stdin, capture_output=True,
                              text=True, errors="surrogateescape")
        bad = {line.rsplit(": PARSE-ERROR", 1)[0] for line in ours.stderr.splitlines()
               if line.endswith(": PARSE-ERROR")}
        ref_args = ["python3", os.path.join(HERE, REFERENCES[code]), code] + verbs + ["-"]
        ref = subprocess.run(ref_args, input=stdin, capture_output=True, text=True, env=env,
                             errors="surrogateescape")
        if ref.returncode != 0:
            print(ref.stderr, file=sys.stderr)
            sys.exit(2)
        bad |= {line.rsplit(": NOT-UTF8", 1)[0] for line in ref.stderr.splitlines()
                if line.endswith(": NOT-UTF8")}
        ours_by, ref_by = by_file(ours.stdout), by_file(ref.stdout)
        n_ours = sum(len(v) for k, v in ours_by.items() if k not in bad)
        n_ref = sum(len(v) for k, v in ref_by.items() if k not in bad)
        diffs = 0
        for path in files:
            if path in bad:
                continue
            a, b = ref_by.get(path, []), ours_by.get(path, [])
            if a != b:
                diffs += 1
                failed = True
                print(f"--- {code} {path}")
                for line in difflib.unified_diff(a, b, "reference", "ours", lineterm="", n=1):
                    print(line)
        print(f"{code}: {len(files) - len(bad)} files, reference {n_ref} findings, ours {n_ours}, "
              f"{diffs} files differ, {len(bad)} files skipped (not UTF-8, or ours did not parse)")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
