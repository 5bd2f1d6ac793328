"""Compares kel's tokens with Python's tokenize module over a corpus.

Usage: tokens.py --dumper PATH [--stdlib] [--show N] [PATH...]

For each UTF-8 file both token lists are compared kind by kind and position
by position (byte offsets), with these conventions of Python's tokenize
taken into account: operators and keywords are all OP or NAME there; it
reports empty FSTRING_MIDDLE tokens (kel does not); the end of a NEWLINE or
NL token is one column past its start even when the token is empty; DEDENT
and ENDMARKER at the end of the text sit on the line after the last one.
Where kel reports an error and tokenize does not, the file counts as
agreeing when Python's parser rejects it too (tokenize is more lenient).

Exits with 1 on any difference, 77 when run by a Python other than 3.13.
"""

import argparse
import ast
import io
import multiprocessing
import re
import subprocess
import sys
import sysconfig
import token as token_module
import tokenize

from compare import SKIP, collect, load

KINDS = {
    'ENDMARKER', 'NAME', 'NUMBER', 'STRING', 'FSTRING_START', 'FSTRING_MIDDLE', 'FSTRING_END',
    'TSTRING_START', 'TSTRING_MIDDLE', 'TSTRING_END', 'NEWLINE', 'NL', 'COMMENT', 'INDENT', 'DEDENT',
}


def general_kind(kind):
    """kel's kind in tokenize's terms."""
    if kind in KINDS:
        return kind
    return 'NAME' if kind[0].isalpha() else 'OP'


def reference_tokens(path):
    """(path, tokens or None, error or None, bom length)."""
    text = load(path)
    if text is None:
        return path, None, 'skip', 0
    with open(path, 'rb') as f:
        bom = 3 if f.read(3) == b'\xef\xbb\xbf' else 0
    lines = re.split(r'(?<=\r\n)|(?<=\r)(?!\n)|(?<=\n)', text)
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line.encode('utf-8', 'surrogatepass')))

    def offset(position):
        row, col = position
        if row - 1 >= len(lines):
            return starts[-1]
        return starts[row - 1] + len(lines[row - 1][:col].encode('utf-8', 'surrogatepass'))

    out = []
    try:
        for t in tokenize.generate_tokens(io.StringIO(text, newline=None).readline):
            name = token_module.tok_name[t.type]
            if name == 'FSTRING_MIDDLE' and t.string == '':
                continue
            if name == 'ERRORTOKEN':
                raise SyntaxError('error token')
            past_end = t.start[0] > len(lines) or (t.start[0] == len(lines) and lines[-1] == '')
            out.append((name, offset(t.start) + bom, offset(t.end) + bom, past_end))
    except (SyntaxError, tokenize.TokenError) as e:
        return path, None, str(e), bom
    return path, out, None, bom


def python_rejects(path):
    try:
        ast.parse(load(path))
    except (SyntaxError, ValueError):
        return True
    return False


def kel_tokens(dumper, paths):
    result = {}
    for i in range(0, len(paths), 200):
        chunk = paths[i:i + 200]
        out = subprocess.run([dumper, '--tokens'] + chunk, capture_output=True).stdout.decode()
        for part in re.split(r'^FILE ', out, flags=re.M)[1:]:
            name, _, body = part.partition('\n')
            tokens, error = [], None
            for line in body.splitlines():
                fields = line.split(' ', 3)
                if fields[0] == 'ERROR':
                    error = line
                else:
                    tokens.append((general_kind(fields[0]), int(fields[1]), int(fields[2])))
            result[name] = (tokens, error)
    return result


def difference(theirs, ours):
    for i, (a, b) in enumerate(zip(theirs, ours)):
        kind, start, end, past_end = a
        if kind != b[0]:
            return i, a, b
        if kind == 'ENDMARKER' or (kind == 'DEDENT' and past_end):
            continue
        if kind in ('NEWLINE', 'NL'):
            if start != b[1]:
                return i, a, b
            continue
        if (start, end) != (b[1], b[2]):
            return i, a, b
    if len(theirs) != len(ours):
        return 'count', len(theirs), len(ours)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--dumper', required=True)
    parser.add_argument('--stdlib', action='store_true')
    parser.add_argument('--show', type=int, default=25)
    parser.add_argument('paths', nargs='*')
    args = parser.parse_args()
    if sys.version_info[:2] != (3, 13):
        print('SKIP: the reference is Python 3.13, this is %d.%d' % sys.version_info[:2])
        return SKIP
    roots = list(args.paths)
    if args.stdlib:
        roots.append(sysconfig.get_paths()['stdlib'])
    files = collect(roots)
    with multiprocessing.Pool() as pool:
        reference = pool.map(reference_tokens, files, chunksize=16)
    ours = kel_tokens(args.dumper, [p for p, _, error, _ in reference if error != 'skip'])

    compared = equal = 0
    problems = []
    for path, theirs, error, _ in reference:
        if error == 'skip':
            continue
        compared += 1
        mine, my_error = ours.get(path, ([], 'ERROR missing output'))
        if error or my_error:
            if (error is None) == (my_error is None):
                equal += 1  # both report an error
            elif my_error and python_rejects(path):
                equal += 1
            else:
                problems.append((path, 'tokenize: %s; kel: %s' % (error, my_error)))
            continue
        diff = difference(theirs, mine)
        if diff is None:
            equal += 1
        else:
            problems.append((path, 'first difference at token %s: tokenize %s, kel %s' % diff))
    print('token streams equal: %d/%d' % (equal, compared))
    for path, text in problems[:args.show]:
        print('  %s: %s' % (path, text))
    return 0 if not problems else 1


if __name__ == '__main__':
    sys.exit(main())
