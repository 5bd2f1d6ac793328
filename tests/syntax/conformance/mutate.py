"""Checks that kel accepts and rejects what Python does on broken sources.

Usage: mutate.py --dumper PATH [--stdlib] [--files N] [--per-file N]
                 [--seed N] [--min-agreement PCT] [--show N] [PATH...]

From a sample of real files it makes sources that differ from the original
by one token: deleted, duplicated, or swapped with the next token. Each
source is parsed by kel (`kel_dump_tree --check`) and by Python's `ast`,
and the two must agree on accepting or rejecting it. The sample and the
mutations are drawn from a seeded generator, so a run can be repeated.

Exits with 1 when the agreement is below --min-agreement percent, 77 when
run by a Python other than 3.13.
"""

import argparse
import ast
import io
import multiprocessing
import os
import random
import re
import subprocess
import sys
import sysconfig
import tempfile
import tokenize

from compare import SKIP, collect, load

SKIPPED_KINDS = {tokenize.ENDMARKER, tokenize.DEDENT}


def mutants(path, per_file, seed):
    """[(description, text)] for one file."""
    text = load(path)
    if text is None:
        return []
    lines = text.splitlines(keepends=True)
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line))

    def offset(position):
        row, col = position
        return starts[row - 1] + col if row - 1 < len(lines) else len(text)

    try:
        tokens = [(offset(t.start), offset(t.end), t.string)
                  for t in tokenize.generate_tokens(io.StringIO(text).readline)
                  if t.type not in SKIPPED_KINDS and t.end > t.start]
    except (SyntaxError, tokenize.TokenError):
        return []
    if len(tokens) < 2:
        return []
    rng = random.Random('%s:%s' % (seed, os.path.basename(path)))
    out = []
    for _ in range(per_file):
        i = rng.randrange(len(tokens) - 1)
        start, end, string = tokens[i]
        how = rng.choice(('delete', 'duplicate', 'swap'))
        if how == 'delete':
            new = text[:start] + text[end:]
        elif how == 'duplicate':
            new = text[:end] + ' ' + text[start:end] + text[end:]
        else:
            start2, end2, _ = tokens[i + 1]
            new = text[:start] + text[start2:end2] + text[end:start2] + text[start:end] + text[end2:]
        line = text.count('\n', 0, start) + 1
        out.append(('%s %s of %r at line %d' % (path, how, string, line), new))
    return out


def python_accepts(text):
    try:
        ast.parse(text)
        return True
    except (SyntaxError, ValueError, RecursionError, MemoryError):
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--dumper', required=True)
    parser.add_argument('--stdlib', action='store_true')
    parser.add_argument('--files', type=int, default=400, help='files sampled from the corpus')
    parser.add_argument('--per-file', type=int, default=8, help='mutants per file')
    parser.add_argument('--max-size', type=int, default=40000, help='largest file sampled, in bytes')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--min-agreement', type=float, default=99.0)
    parser.add_argument('--show', type=int, default=25)
    parser.add_argument('paths', nargs='*')
    args = parser.parse_args()
    if sys.version_info[:2] != (3, 13):
        print('SKIP: the reference is Python 3.13, this is %d.%d' % sys.version_info[:2])
        return SKIP
    roots = list(args.paths)
    if args.stdlib:
        roots.append(sysconfig.get_paths()['stdlib'])
    files = [f for f in collect(roots) if os.path.getsize(f) <= args.max_size]
    random.Random(args.seed).shuffle(files)
    files = sorted(files[:args.files])

    cases = []
    for f in files:
        cases += mutants(f, args.per_file, args.seed)
    with multiprocessing.Pool() as pool:
        expected = pool.map(python_accepts, [text for _, text in cases], chunksize=16)

    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for n, (_, text) in enumerate(cases):
            p = os.path.join(tmp, 'm%06d.py' % n)
            with open(p, 'w', encoding='utf-8', errors='surrogatepass', newline='') as f:
                f.write(text)
            paths.append(p)
        verdicts = {}
        for i in range(0, len(paths), 500):
            out = subprocess.run([args.dumper, '--check'] + paths[i:i + 500], capture_output=True).stdout
            for part in re.split(r'^FILE ', out.decode('utf-8', errors='replace'), flags=re.M)[1:]:
                name, _, body = part.partition('\n')
                verdicts[name] = body.strip()

    agree = 0
    disagreements = []
    for (description, _), path, accepts in zip(cases, paths, expected):
        verdict = verdicts.get(path, 'ERROR no output (crash?)')
        ours = verdict == 'OK'
        if ours == accepts:
            agree += 1
        else:
            disagreements.append((description, 'Python accepts' if accepts else 'Python rejects', verdict))
    total = len(cases)
    pct = 100.0 * agree / max(total, 1)
    rejected = sum(1 for a in expected if not a)
    print('mutants: %d from %d files (%d rejected by Python)' % (total, len(files), rejected))
    print('accept/reject agreement: %d/%d (%.2f%%)' % (agree, total, pct))
    for description, theirs, ours in disagreements[:args.show]:
        print('  %s: %s, kel: %s' % (description, theirs, ours))
    return 0 if pct >= args.min_agreement else 1


if __name__ == '__main__':
    sys.exit(main())
