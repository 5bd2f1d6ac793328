"""Compares the default-on rules (and the comment shape rule) with their
Python reference over a corpus.

Usage:
    PYENV_VERSION=3.13.0 python3 compare_default_rules.py DUMP [--codes C1,C2] [--fix] PATH...

DUMP is the kel_rule_dump driver of a build (build/kel_rule_dump).
PATH is a file or a directory walked for *.py. For each code it prints the
number of findings on each side and the first differing stretch of every
file that differs, and exits 1 when anything differs. With --fix it also
compares the comment realignment of every file.

Files the reference cannot read (not UTF-8, rejected by CPython) are left
out on both sides.
"""

import argparse
import collections
import difflib
import filecmp
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "default_rules_ref.py")
ALL_CODES = "KELF01,KELF02,KELF04,KELF05,KELN03,KELD04,KELD05"


def collect(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                files.extend(os.path.join(root, n) for n in sorted(names) if n.endswith(".py") and n != ".py")
        else:
            files.append(p)
    return files


def parse_findings(text, skip):
    found = collections.defaultdict(list)
    for line in text.splitlines():
        head, sep, rest = line.partition(": KEL")
        if not sep:
            continue
        path, lineno, col = head.rsplit(":", 2)
        if path in skip:
            continue
        code = "KEL" + rest[:3]
        found[(path, code)].append((int(lineno), int(col), rest[4:]))
    return found


def run_reference(files, codes, fix_out, jobs):
    chunks = [files[i::jobs] for i in range(jobs)]
    env = dict(os.environ, PYENV_VERSION="3.13.0")

    def one(chunk):
        if not chunk:
            return "", ""
        args = [sys.executable, REFERENCE, "--codes", codes]
        if fix_out:
            args += ["--fix-out", fix_out]
        r = subprocess.run(args + chunk, capture_output=True, text=True, env=env, errors="surrogateescape")
        return r.stdout, r.stderr

    with ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(one, chunks))
    out = "".join(r[0] for r in results)
    err = "".join(r[1] for r in results)
    skipped = {line[len("skipping "):].rsplit(": ", 1)[0] for line in err.splitlines() if line.startswith("skipping ")}
    for line in err.splitlines():
        if "reference gave up" in line:
            print(line, file=sys.stderr)
    return out, skipped


def fixed_files(cmp, name, ours_root, ref_root):
    """The corpus paths below one entry of a directory comparison."""
    for side, root in ((cmp.left, ours_root), (cmp.right, ref_root)):
        path = os.path.join(side, name)
        if os.path.isdir(path):
            for r, _, names in os.walk(path):
                for n in names:
                    yield os.path.relpath(os.path.join(r, n), root)
            return
        if os.path.exists(path):
            yield os.path.relpath(path, root)
            return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dump")
    ap.add_argument("--codes", default=ALL_CODES)
    ap.add_argument("--fix", action="store_true")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    files = collect(args.paths)
    tmp = tempfile.mkdtemp(prefix="kel-crosscheck-")
    ours_fix = os.path.join(tmp, "ours")
    ref_fix = os.path.join(tmp, "ref")
    fix_args = ["--fix-out", ours_fix] if args.fix else []
    ours = subprocess.run([args.dump, args.codes] + fix_args + ["-"], input="\n".join(files) + "\n",
                          capture_output=True, text=True, errors="surrogateescape")
    ref_text, skipped = run_reference(files, args.codes, ref_fix if args.fix else None, args.jobs)
    a = parse_findings(ours.stdout, skipped)
    b = parse_findings(ref_text, skipped)
    counts = collections.Counter()
    differing = collections.Counter()
    for key in sorted(set(a) | set(b)):
        x, y = a.get(key, []), b.get(key, [])
        counts[key[1]] += len(x)
        if x == y:
            continue
        differing[key[1]] += 1
        sm = difflib.SequenceMatcher(a=x, b=y, autojunk=False)
        op = next(o for o in sm.get_opcodes() if o[0] != "equal")
        print(f"{key[0]} {key[1]}: ours {x[op[1]:op[2]][:3]} reference {y[op[3]:op[4]][:3]}")
    print(f"files {len(files)}, left out {len(skipped)}")
    for code in args.codes.split(","):
        print(f"{code}: {counts[code]} findings, {differing[code]} files differ")
    fix_differs = False
    if args.fix:
        for d in (ours_fix, ref_fix):
            os.makedirs(d, exist_ok=True)
        cmp = filecmp.dircmp(ours_fix, ref_fix)
        stack = [cmp]
        while stack:
            c = stack.pop()
            for name in c.left_only + c.right_only + c.diff_files:
                for rel in fixed_files(c, name, ours_fix, ref_fix):
                    if rel in skipped or "/" + rel in skipped:
                        continue
                    fix_differs = True
                    print(f"realignment differs: {rel}")
            stack.extend(c.subdirs.values())
        print("realignment:", "differs" if fix_differs else "same")
    sys.exit(1 if differing or fix_differs else 0)


if __name__ == "__main__":
    main()
