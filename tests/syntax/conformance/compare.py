"""Compares kel's syntax trees with Python's own over a corpus of sources.

Usage: compare.py --dumper PATH [--stdlib] [--min-match PCT] [--show N] [PATH...]

Each file is parsed by `kel_dump_tree` and by Python's `ast`, both printed in
the same neutral text form (see tests/syntax/tools/dump_tree.cpp), and the
two texts are compared. Python is given the text as kel reads it: UTF-8, a
leading byte-order mark dropped, coding declarations ignored (the text is
compiled from a str). Files that are not UTF-8 are skipped.

The script prints how many files both accept or both reject, the fraction of
accepted files whose trees are equal, and the first differences. It exits
with status 1 when accept/reject disagree on any file or when fewer trees
match than --min-match percent, and with 77 when run by a Python other than
3.13 (the reference).
"""

import argparse
import ast
import multiprocessing
import os
import re
import subprocess
import sys
import sysconfig
import warnings

SKIP = 77

# Python's own warnings about the corpus (invalid escapes and the like) are
# not what these checks report.
warnings.simplefilter('ignore')


def load(path):
    """The text as kel reads it, or None when the file is not UTF-8."""
    with open(path, 'rb') as f:
        raw = f.read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        return None
    if text.startswith('\ufeff'):
        text = text[1:]
    return text


def split_lines(text):
    # Python's own line breaks: \n, \r\n and a lone \r.
    return re.split(r'\r\n|\r|\n', text)


def escape_bytes(data):
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b != 0x5C:
            out.append(chr(b))
        else:
            out.append('\\x%02x' % b)
    return ''.join(out)


CONSTANT_KINDS = [
    (bool, None), (type(None), 'None'), (type(...), 'Ellipsis'), (int, 'Int'), (float, 'Float'),
    (complex, 'Complex'), (str, 'Str'), (bytes, 'Bytes'),
]


def constant_kind(value):
    if value is True:
        return 'True'
    if value is False:
        return 'False'
    for t, name in CONSTANT_KINDS:
        if name and isinstance(value, t):
            return name
    return '?'


class Printer:
    """Prints Python's tree in kel's form (see dump_tree.cpp)."""

    def __init__(self, text):
        self.lines = split_lines(text)
        self.out = []

    # -- helpers

    def line_text(self, lineno):
        return self.lines[lineno - 1] if 0 < lineno <= len(self.lines) else ''

    @staticmethod
    def pos(node):
        return ' @%d:%d-%d:%d' % (node.lineno, node.col_offset, node.end_lineno, node.end_col_offset)

    @staticmethod
    def pos2(start, end):
        return ' @%d:%d-%d:%d' % (start[0], start[1], end[0], end[1])

    def emit(self, depth, label, text):
        self.out.append(' ' * depth + label + ': ' + text)

    def starts_with_keyword(self, lineno, col, word):
        line = self.line_text(lineno).encode('utf-8')
        return re.match(rb'%s(?![A-Za-z0-9_])' % word.encode(), line[col:]) is not None

    def clause_keyword(self, word, lineno, col):
        """Position of the clause keyword `word` that opens the logical line
        holding the text at (lineno, col) or a line above it."""
        for ln in range(lineno, max(0, lineno - 200), -1):
            line = self.line_text(ln).encode('utf-8')
            if ln == lineno:
                line = line[:col]
            m = re.match(rb'([ \t\f]*)%s(?![A-Za-z0-9_])' % word.encode(), line)
            if m:
                return (ln, len(m.group(1)))
        return (0, 0)

    # -- nodes

    def module(self, tree):
        self.out.append('Module')
        self.stmts(1, 'body', tree.body)
        return '\n'.join(self.out) + '\n'

    def stmts(self, depth, field, body):
        for i, s in enumerate(body):
            self.stmt(depth, '%s[%d]' % (field, i), s)

    def exprs(self, depth, field, items):
        for i, e in enumerate(items):
            self.expr(depth, '%s[%d]' % (field, i), e)

    def patterns(self, depth, field, items):
        for i, p in enumerate(items):
            self.pattern(depth, '%s[%d]' % (field, i), p)

    def type_params(self, depth, items):
        for i, t in enumerate(items):
            name = type(t).__name__
            self.emit(depth, 'type_params[%d]' % i, name + self.pos(t) + ' name=' + t.name)
            if isinstance(t, ast.TypeVar):
                self.expr(depth + 1, 'bound', t.bound)
            self.expr(depth + 1, 'default_value', getattr(t, 'default_value', None))

    def keywords(self, depth, items):
        for i, k in enumerate(items):
            text = 'keyword' + self.pos(k)
            if k.arg is not None:
                text += ' arg=' + k.arg
            self.emit(depth, 'keywords[%d]' % i, text)
            self.expr(depth + 1, 'value', k.value)

    def aliases(self, depth, items):
        for i, a in enumerate(items):
            text = 'alias' + self.pos(a) + ' name=' + a.name
            if a.asname is not None:
                text += ' asname=' + a.asname
            self.emit(depth, 'names[%d]' % i, text)

    def arguments(self, depth, a):
        self.emit(depth, 'args', 'arguments')
        positional = a.posonlyargs + a.args
        defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)

        def arg(field, p, default):
            self.emit(depth + 1, field, 'arg' + self.pos(p) + ' name=' + p.arg)
            self.expr(depth + 2, 'annotation', p.annotation)
            self.expr(depth + 2, 'default', default)

        for i, p in enumerate(a.posonlyargs):
            arg('posonlyargs[%d]' % i, p, defaults[i])
        for i, p in enumerate(a.args):
            arg('args[%d]' % i, p, defaults[len(a.posonlyargs) + i])
        if a.vararg:
            arg('vararg', a.vararg, None)
        for i, p in enumerate(a.kwonlyargs):
            arg('kwonlyargs[%d]' % i, p, a.kw_defaults[i])
        if a.kwarg:
            arg('kwarg', a.kwarg, None)

    def comprehensions(self, depth, gens):
        for i, c in enumerate(gens):
            self.emit(depth, 'generators[%d]' % i, 'comprehension is_async=%d' % c.is_async)
            self.expr(depth + 1, 'target', c.target)
            self.expr(depth + 1, 'iter', c.iter)
            self.exprs(depth + 1, 'ifs', c.ifs)

    def stmt(self, depth, field, s):
        kind = type(s).__name__
        pos = self.pos(s)
        if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef)):
            is_async = isinstance(s, ast.AsyncFunctionDef)
            self.emit(depth, field, 'FunctionDef' + pos + ' name=' + s.name + ' async=%d' % is_async)
            self.arguments(depth + 1, s.args)
            self.stmts(depth + 1, 'body', s.body)
            self.exprs(depth + 1, 'decorator_list', s.decorator_list)
            self.expr(depth + 1, 'returns', s.returns)
            self.type_params(depth + 1, s.type_params)
        elif isinstance(s, ast.ClassDef):
            self.emit(depth, field, kind + pos + ' name=' + s.name)
            self.exprs(depth + 1, 'bases', s.bases)
            self.keywords(depth + 1, s.keywords)
            self.stmts(depth + 1, 'body', s.body)
            self.exprs(depth + 1, 'decorator_list', s.decorator_list)
            self.type_params(depth + 1, s.type_params)
        elif isinstance(s, ast.Return):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'value', s.value)
        elif isinstance(s, ast.Delete):
            self.emit(depth, field, kind + pos)
            self.exprs(depth + 1, 'targets', s.targets)
        elif isinstance(s, ast.Assign):
            self.emit(depth, field, kind + pos)
            self.exprs(depth + 1, 'targets', s.targets)
            self.expr(depth + 1, 'value', s.value)
        elif isinstance(s, ast.TypeAlias):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'name', s.name)
            self.type_params(depth + 1, s.type_params)
            self.expr(depth + 1, 'value', s.value)
        elif isinstance(s, ast.AugAssign):
            self.emit(depth, field, kind + pos + ' op=' + type(s.op).__name__)
            self.expr(depth + 1, 'target', s.target)
            self.expr(depth + 1, 'value', s.value)
        elif isinstance(s, ast.AnnAssign):
            self.emit(depth, field, kind + pos + ' simple=%d' % s.simple)
            self.expr(depth + 1, 'target', s.target)
            self.expr(depth + 1, 'annotation', s.annotation)
            self.expr(depth + 1, 'value', s.value)
        elif isinstance(s, (ast.For, ast.AsyncFor)):
            self.emit(depth, field, 'For' + pos + ' async=%d' % isinstance(s, ast.AsyncFor))
            self.expr(depth + 1, 'target', s.target)
            self.expr(depth + 1, 'iter', s.iter)
            self.stmts(depth + 1, 'body', s.body)
            self.stmts(depth + 1, 'orelse', s.orelse)
        elif isinstance(s, ast.While):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'test', s.test)
            self.stmts(depth + 1, 'body', s.body)
            self.stmts(depth + 1, 'orelse', s.orelse)
        elif isinstance(s, ast.If):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'test', s.test)
            self.stmts(depth + 1, 'body', s.body)
            self.if_clauses(depth + 1, s)
        elif isinstance(s, (ast.With, ast.AsyncWith)):
            self.emit(depth, field, 'With' + pos + ' async=%d' % isinstance(s, ast.AsyncWith))
            for i, item in enumerate(s.items):
                self.emit(depth + 1, 'items[%d]' % i, 'withitem')
                self.expr(depth + 2, 'context_expr', item.context_expr)
                self.expr(depth + 2, 'optional_vars', item.optional_vars)
            self.stmts(depth + 1, 'body', s.body)
        elif isinstance(s, ast.Match):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'subject', s.subject)
            for i, c in enumerate(s.cases):
                start = self.clause_keyword('case', c.pattern.lineno, c.pattern.col_offset)
                last = c.body[-1]
                self.emit(depth + 1, 'cases[%d]' % i,
                          'match_case' + self.pos2(start, (last.end_lineno, last.end_col_offset)))
                self.pattern(depth + 2, 'pattern', c.pattern)
                self.expr(depth + 2, 'guard', c.guard)
                self.stmts(depth + 2, 'body', c.body)
        elif isinstance(s, ast.Raise):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'exc', s.exc)
            self.expr(depth + 1, 'cause', s.cause)
        elif isinstance(s, (ast.Try, ast.TryStar)):
            self.emit(depth, field, 'Try' + pos + ' star=%d' % isinstance(s, ast.TryStar))
            self.stmts(depth + 1, 'body', s.body)
            for i, h in enumerate(s.handlers):
                text = 'ExceptHandler' + self.pos(h)
                if h.name is not None:
                    text += ' name=' + h.name
                self.emit(depth + 1, 'handlers[%d]' % i, text)
                self.expr(depth + 2, 'type', h.type)
                self.stmts(depth + 2, 'body', h.body)
            self.stmts(depth + 1, 'orelse', s.orelse)
            self.stmts(depth + 1, 'finalbody', s.finalbody)
        elif isinstance(s, ast.Assert):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'test', s.test)
            self.expr(depth + 1, 'msg', s.msg)
        elif isinstance(s, ast.Import):
            self.emit(depth, field, kind + pos)
            self.aliases(depth + 1, s.names)
        elif isinstance(s, ast.ImportFrom):
            text = kind + pos
            if s.module is not None:
                text += ' module=' + s.module
            text += ' level=%d' % s.level
            self.emit(depth, field, text)
            self.aliases(depth + 1, s.names)
        elif isinstance(s, (ast.Global, ast.Nonlocal)):
            self.emit(depth, field, kind + pos + ' names=' + ','.join(s.names))
        elif isinstance(s, ast.Expr):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'value', s.value)
        else:  # Pass, Break, Continue
            self.emit(depth, field, kind + pos)

    def if_clauses(self, depth, node):
        """Python nests elif as an If in orelse; kel lists the clauses."""
        i = 0
        while node.orelse:
            orelse = node.orelse
            nested = orelse[0]
            if (len(orelse) == 1 and isinstance(nested, ast.If)
                    and self.starts_with_keyword(nested.lineno, nested.col_offset, 'elif')):
                last = nested.body[-1]
                self.emit(depth, 'clauses[%d]' % i,
                          'elif' + self.pos2((nested.lineno, nested.col_offset), (last.end_lineno, last.end_col_offset)))
                self.expr(depth + 1, 'test', nested.test)
                self.stmts(depth + 1, 'body', nested.body)
                node = nested
                i += 1
                continue
            first, last = orelse[0], orelse[-1]
            start = self.clause_keyword('else', first.lineno, first.col_offset)
            self.emit(depth, 'clauses[%d]' % i, 'else' + self.pos2(start, (last.end_lineno, last.end_col_offset)))
            self.stmts(depth + 1, 'body', orelse)
            break

    def expr(self, depth, field, e):
        if e is None:
            return
        kind = type(e).__name__
        pos = self.pos(e)
        if isinstance(e, ast.BoolOp):
            self.emit(depth, field, kind + pos + ' op=' + type(e.op).__name__)
            self.exprs(depth + 1, 'values', e.values)
        elif isinstance(e, ast.NamedExpr):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'target', e.target)
            self.expr(depth + 1, 'value', e.value)
        elif isinstance(e, ast.BinOp):
            self.emit(depth, field, kind + pos + ' op=' + type(e.op).__name__)
            self.expr(depth + 1, 'left', e.left)
            self.expr(depth + 1, 'right', e.right)
        elif isinstance(e, ast.UnaryOp):
            self.emit(depth, field, kind + pos + ' op=' + type(e.op).__name__)
            self.expr(depth + 1, 'operand', e.operand)
        elif isinstance(e, ast.Lambda):
            self.emit(depth, field, kind + pos)
            self.arguments(depth + 1, e.args)
            self.expr(depth + 1, 'body', e.body)
        elif isinstance(e, ast.IfExp):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'test', e.test)
            self.expr(depth + 1, 'body', e.body)
            self.expr(depth + 1, 'orelse', e.orelse)
        elif isinstance(e, ast.Dict):
            self.emit(depth, field, kind + pos)
            for i, (k, v) in enumerate(zip(e.keys, e.values)):
                if k is None:
                    self.emit(depth + 1, 'keys[%d]' % i, 'None')
                else:
                    self.expr(depth + 1, 'keys[%d]' % i, k)
                self.expr(depth + 1, 'values[%d]' % i, v)
        elif isinstance(e, ast.Set):
            self.emit(depth, field, kind + pos)
            self.exprs(depth + 1, 'elts', e.elts)
        elif isinstance(e, (ast.ListComp, ast.SetComp, ast.GeneratorExp)):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'elt', e.elt)
            self.comprehensions(depth + 1, e.generators)
        elif isinstance(e, ast.DictComp):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'key', e.key)
            self.expr(depth + 1, 'value', e.value)
            self.comprehensions(depth + 1, e.generators)
        elif isinstance(e, (ast.Await, ast.Yield, ast.YieldFrom)):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'value', e.value)
        elif isinstance(e, ast.Compare):
            self.emit(depth, field, kind + pos + ' ops=' + ','.join(type(o).__name__ for o in e.ops))
            self.expr(depth + 1, 'left', e.left)
            self.exprs(depth + 1, 'comparators', e.comparators)
        elif isinstance(e, ast.Call):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'func', e.func)
            self.exprs(depth + 1, 'args', e.args)
            self.keywords(depth + 1, e.keywords)
        elif isinstance(e, ast.FormattedValue):
            self.emit(depth, field, kind + pos + ' conversion=%d' % e.conversion)
            self.expr(depth + 1, 'value', e.value)
            self.expr(depth + 1, 'format_spec', e.format_spec)
        elif isinstance(e, ast.JoinedStr):
            self.emit(depth, field, kind + pos)
            self.exprs(depth + 1, 'values', e.values)
        elif isinstance(e, ast.Constant):
            text = kind + pos + ' kind=' + constant_kind(e.value)
            if isinstance(e.value, str):
                text += ' value=' + escape_bytes(e.value.encode('utf-8', 'surrogatepass'))
            elif isinstance(e.value, bytes):
                text += ' value=' + escape_bytes(e.value)
            if e.kind == 'u':
                text += ' u=1'
            self.emit(depth, field, text)
        elif isinstance(e, ast.Attribute):
            self.emit(depth, field, kind + pos + ' attr=' + e.attr + ' ctx=' + type(e.ctx).__name__)
            self.expr(depth + 1, 'value', e.value)
        elif isinstance(e, ast.Subscript):
            self.emit(depth, field, kind + pos + ' ctx=' + type(e.ctx).__name__)
            self.expr(depth + 1, 'value', e.value)
            self.expr(depth + 1, 'slice', e.slice)
        elif isinstance(e, ast.Starred):
            self.emit(depth, field, kind + pos + ' ctx=' + type(e.ctx).__name__)
            self.expr(depth + 1, 'value', e.value)
        elif isinstance(e, ast.Name):
            self.emit(depth, field, kind + pos + ' id=' + e.id + ' ctx=' + type(e.ctx).__name__)
        elif isinstance(e, (ast.List, ast.Tuple)):
            self.emit(depth, field, kind + pos + ' ctx=' + type(e.ctx).__name__)
            self.exprs(depth + 1, 'elts', e.elts)
        elif isinstance(e, ast.Slice):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'lower', e.lower)
            self.expr(depth + 1, 'upper', e.upper)
            self.expr(depth + 1, 'step', e.step)
        else:
            self.emit(depth, field, kind + pos + ' UNKNOWN')

    def pattern(self, depth, field, p):
        if p is None:
            return
        kind = type(p).__name__
        pos = self.pos(p)
        if isinstance(p, ast.MatchValue):
            self.emit(depth, field, kind + pos)
            self.expr(depth + 1, 'value', p.value)
        elif isinstance(p, ast.MatchSingleton):
            self.emit(depth, field, kind + pos + ' value=' + constant_kind(p.value))
        elif isinstance(p, ast.MatchSequence):
            self.emit(depth, field, kind + pos)
            self.patterns(depth + 1, 'patterns', p.patterns)
        elif isinstance(p, ast.MatchMapping):
            text = kind + pos
            if p.rest is not None:
                text += ' rest=' + p.rest
            self.emit(depth, field, text)
            self.exprs(depth + 1, 'keys', p.keys)
            self.patterns(depth + 1, 'patterns', p.patterns)
        elif isinstance(p, ast.MatchClass):
            text = kind + pos
            if p.kwd_attrs:
                text += ' kwd_attrs=' + ','.join(p.kwd_attrs)
            self.emit(depth, field, text)
            self.expr(depth + 1, 'cls', p.cls)
            self.patterns(depth + 1, 'patterns', p.patterns)
            self.patterns(depth + 1, 'kwd_patterns', p.kwd_patterns)
        elif isinstance(p, ast.MatchStar):
            self.emit(depth, field, kind + pos + ('' if p.name is None else ' name=' + p.name))
        elif isinstance(p, ast.MatchAs):
            self.emit(depth, field, kind + pos + ('' if p.name is None else ' name=' + p.name))
            self.pattern(depth + 1, 'pattern', p.pattern)
        elif isinstance(p, ast.MatchOr):
            self.emit(depth, field, kind + pos)
            self.patterns(depth + 1, 'patterns', p.patterns)


def cpython_dump(path):
    """(status, text) for one file: ('skip', ''), ('reject', message) or
    ('accept', tree)."""
    text = load(path)
    if text is None:
        return path, 'skip', ''
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError) as e:
        return path, 'reject', '%s: %s' % (type(e).__name__, getattr(e, 'msg', e))
    except (RecursionError, MemoryError) as e:
        return path, 'reject', type(e).__name__
    try:
        return path, 'accept', Printer(text).module(tree)
    except RecursionError:
        return path, 'skip', ''


def kel_dump(dumper, paths):
    """Maps each path to kel's output for it ("ERROR ..." or the tree)."""
    result = {}
    for i in range(0, len(paths), 200):
        chunk = paths[i:i + 200]
        proc = subprocess.run([dumper] + chunk, capture_output=True)
        if proc.returncode != 0 and not proc.stdout:
            sys.exit('kel_dump_tree failed: ' + proc.stderr.decode(errors='replace'))
        out = proc.stdout.decode('utf-8', errors='replace')
        # A file's output starts with a line "FILE <path>"; no other line
        # starts with "FILE ".
        for part in re.split(r'^FILE ', out, flags=re.M)[1:]:
            name, _, body = part.partition('\n')
            result[name] = body
        for p in chunk:
            result.setdefault(p, 'ERROR kel_dump_tree crashed\n')
    return result


def first_difference(ours, theirs):
    a = ours.splitlines()
    b = theirs.splitlines()
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i + 1, x, y
    n = min(len(a), len(b))
    return n + 1, a[n] if n < len(a) else '<end>', b[n] if n < len(b) else '<end>'


def collect(roots):
    files = []
    for root in roots:
        if os.path.isfile(root):
            files.append(root)
            continue
        for d, dirs, names in os.walk(root):
            dirs.sort()
            files += [os.path.join(d, n) for n in sorted(names) if n.endswith('.py')]
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--dumper', required=True, help='path of kel_dump_tree')
    parser.add_argument('--stdlib', action='store_true', help="add this Python's standard library")
    parser.add_argument('--min-match', type=float, default=99.5, help='required percentage of equal trees')
    parser.add_argument('--show', type=int, default=25, help='differences to print')
    parser.add_argument('paths', nargs='*')
    args = parser.parse_args()
    if sys.version_info[:2] != (3, 13):
        print('SKIP: the reference is Python 3.13, this is %d.%d' % sys.version_info[:2])
        return SKIP
    roots = list(args.paths)
    if args.stdlib:
        roots.append(sysconfig.get_paths()['stdlib'])
    files = collect(roots)
    if not files:
        print('no files')
        return 1

    with multiprocessing.Pool() as pool:
        reference = pool.map(cpython_dump, files, chunksize=16)
    ours = kel_dump(args.dumper, [p for p, status, _ in reference if status != 'skip'])

    skipped = both_accept = both_reject = matched = 0
    we_reject, we_accept, differ = [], [], []
    for path, status, text in reference:
        if status == 'skip':
            skipped += 1
            continue
        mine = ours[path]
        mine_rejects = mine.startswith('ERROR ')
        if status == 'reject':
            if mine_rejects:
                both_reject += 1
            else:
                we_accept.append((path, text))
            continue
        if mine_rejects:
            we_reject.append((path, mine.strip()))
            continue
        both_accept += 1
        if mine == text:
            matched += 1
        else:
            differ.append((path,) + first_difference(mine, text))

    total = len(files) - skipped
    agree = both_accept + both_reject
    print('files: %d (%d skipped: not UTF-8)' % (total, skipped))
    print('accept/reject agreement: %d/%d (%.2f%%): both accept %d, both reject %d, '
          'only Python accepts %d, only kel accepts %d'
          % (agree, total, 100.0 * agree / max(total, 1), both_accept, both_reject, len(we_reject), len(we_accept)))
    pct = 100.0 * matched / max(both_accept, 1)
    print('equal trees: %d/%d (%.2f%%)' % (matched, both_accept, pct))
    for path, message in we_reject[:args.show]:
        print('  kel rejects, Python accepts: %s: %s' % (path, message))
    for path, message in we_accept[:args.show]:
        print('  kel accepts, Python rejects: %s: %s' % (path, message))
    for path, line, mine, theirs in differ[:args.show]:
        print('  tree differs: %s line %d\n    kel:    %s\n    Python: %s' % (path, line, mine.strip(), theirs.strip()))
    if agree != total or pct < args.min_match:
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
