"""Cross-checks the design rules KELD01-KELD06 against an independent
implementation written with CPython's ast module.

    find DIR -name '*.py' | build/kel_rule_dump KELD - > ours.txt
    PYENV_VERSION=3.13.0 python3 tests/rules/keld/crosscheck.py DIR ours.txt

Prints the (file, code) groups whose findings differ and exits with status 1
when there is any. Findings are compared in order, except KELD05's, whose walk
order this script does not model (compared as sorted lists). Files that do not
decode as UTF-8 or that CPython rejects are skipped on both sides.
"""
import ast
import collections
import io
import os
import re
import sys
import tokenize

def positions_of_names(text):
    """(row, col) of each def/class keyword token -> (row, char col) of the name."""
    out = {}
    toks = list(tokenize.generate_tokens(io.StringIO(text).readline))
    for i, t in enumerate(toks):
        if t.type == tokenize.NAME and t.string in ("def", "class"):
            j = i + 1
            while toks[j].type != tokenize.NAME:
                j += 1
            out[t.start] = toks[j].start
    return out

class File:
    def __init__(self, path, text):
        self.path = path
        self.text = text
        # Lines end at "\n", "\r\n" and a lone "\r", as for ast positions
        # (str.splitlines would also split at form feeds and others).
        self.lines = re.split(r'(?<=\n)|(?<=\r)(?!\n)', text)
        self.tree = ast.parse(text)
        self._names = None
        self.out = []

    def col(self, lineno, col_offset):
        line = self.lines[lineno - 1].encode('utf-8')
        return len(line[:col_offset].decode('utf-8', 'replace')) + 1

    def name_pos(self, node):
        if self._names is None:
            self._names = positions_of_names(self.text)
        # the keyword: for async def, the `def` token follows `async`
        lineno, coff = node.lineno, node.col_offset
        ccol = self.col(lineno, coff) - 1
        key = (lineno, ccol)
        if isinstance(node, ast.AsyncFunctionDef):
            # find the def token after async
            cands = sorted(k for k in self._names if k > key)
            key = cands[0]
        row, c = self._names[key]
        return row, c + 1

    def report(self, code, line, col, detail=""):
        self.out.append((self.path, line, col, code, detail))

TRY_KINDS = (ast.Try, ast.TryStar)


def nested_bodies(s):
    """The statement lists directly inside statement `s`, in source order."""
    if isinstance(s, TRY_KINDS):
        return [s.body] + [h.body for h in s.handlers] + [s.orelse, s.finalbody]
    if isinstance(s, ast.Match):
        return [c.body for c in s.cases]
    body = getattr(s, 'body', None)
    return ([body] if isinstance(body, list) else []) + [getattr(s, 'orelse', None) or []]


def iter_stmts(body):
    """Every statement at any depth, in source order."""
    for s in body:
        yield s
        for inner in nested_bodies(s):
            yield from iter_stmts(inner)


FUNCS = (ast.FunctionDef, ast.AsyncFunctionDef)

def keld01(f):
    for s in iter_stmts(f.tree.body):
        if not isinstance(s, ast.ClassDef):
            continue
        if s.decorator_list or s.keywords:
            continue
        ok = all((isinstance(b, ast.Name) and b.id == 'object') or (isinstance(b, ast.Attribute) and b.attr == 'object') for b in s.bases)
        if ok:
            l, c = f.name_pos(s)
            f.report('KELD01', l, c, s.name)

def is_dunder(n):
    return len(n) >= 2 and n.startswith('__') and n.endswith('__')
def is_private(n):
    return n != '' and n[0] == '_' and not is_dunder(n)

def scopes(body, ordered, path):
    yield body, ordered, path
    for s in body:
        if isinstance(s, (ast.ClassDef,) + FUNCS):
            p = s.name if not path else path + '.' + s.name
            yield from scopes(s.body, isinstance(s, ast.ClassDef), p)

def keld02(f):
    for body, ordered, _ in scopes(f.tree.body, True, ''):
        if not ordered:
            continue
        for i, s in enumerate(body):
            if isinstance(s, FUNCS) and is_private(s.name):
                n = sum(1 for t in body[i+1:] if isinstance(t, ast.ClassDef) or (isinstance(t, FUNCS) and not is_private(t.name)))
                if n:
                    l, c = f.name_pos(s)
                    f.report('KELD02', l, c, f"{s.name} is above {n} public definition{'' if n == 1 else 's'}; move it below them")

def refs_of(fn, names):
    refs = set()
    def walk(node):
        for n in ast.walk(node):
            if isinstance(n, ast.Name) and isinstance(n.ctx, ast.Load) and n.id in names:
                refs.add(n.id)
            if isinstance(n, ast.Attribute) and isinstance(n.value, ast.Name) and n.value.id in ('self', 'cls') and n.attr in names:
                refs.add(n.attr)
    for s in fn.body:
        if isinstance(s, (ast.ClassDef,) + FUNCS):
            continue
        walk(s)
    return refs

def keld03(f):
    for body, ordered, path in scopes(f.tree.body, True, ''):
        if not ordered:
            continue
        defs = [s for s in body if isinstance(s, (ast.ClassDef,) + FUNCS)]
        names = {d.name for d in defs}
        recs = []
        for d in defs:
            recs.append(dict(node=d, name=d.name, cls=isinstance(d, ast.ClassDef), priv=is_private(d.name),
                             refs=set() if isinstance(d, ast.ClassDef) else refs_of(d, names)))
        q = lambda n: n if not path else path + '.' + n
        for i, d in enumerate(recs):
            if any(recs[k]['name'] == d['name'] for k in range(i)):
                continue
            later = [r for r in recs[i+1:] if r['name'] != d['name'] and r['refs']]
            if d['cls'] and not d['priv']:
                referring = [r for r in later if d['name'] in r['refs']]
                if all(r['priv'] for r in referring):
                    continue
            for r in later:
                if d['name'] in r['refs']:
                    if d['refs'] and r['name'] in d['refs']:
                        continue
                    l, c = f.name_pos(d['node'])
                    f.report('KELD03', l, c, f"{q(d['name'])}, referenced by {q(r['name'])}")
                    break

def keld04(f):
    for s in iter_stmts(f.tree.body):
        if isinstance(s, ast.Return) and isinstance(s.value, ast.Tuple) and s.value.elts:
            f.report('KELD04', s.lineno, f.col(s.lineno, s.col_offset))

def empty_str(e):
    return isinstance(e, ast.Constant) and isinstance(e.value, str) and e.value == ''

def keld05(f):
    found = []
    def rep(e, d):
        found.append(('KELD05', e.lineno, f.col(e.lineno, e.col_offset), d))
    for n in ast.walk(f.tree):
        if isinstance(n, ast.AnnAssign) and n.value is not None and empty_str(n.value):
            rep(n.value, 'annotated default `: str = ""` - annotate `| None` and default to None')
        if isinstance(n, ast.arguments):
            for d in list(n.defaults) + [x for x in n.kw_defaults if x is not None]:
                if empty_str(d):
                    rep(d, 'parameter default `= ""` - default to None')
        if isinstance(n, ast.Call) and isinstance(n.func, ast.Attribute) and n.func.attr == 'get' and len(n.args) >= 2 and empty_str(n.args[1]):
            rep(n.args[1], '`dict.get(key, "")` fallback - drop the default so a missing key is None')
        if isinstance(n, ast.BoolOp) and isinstance(n.op, ast.Or):
            for v in n.values:
                if empty_str(v):
                    rep(v, '`or ""` fallback - let the value stay None')
    for code, l, c, d in sorted(found, key=lambda x: (x[1], x[2], x[3])):
        f.report(code, l, c, d)

def keld06(f):
    lists = []
    def visit(body, current):
        for s in body:
            if isinstance(s, FUNCS):
                mine = []
                visit(s.body, mine)
                lists.append(mine)
                continue
            if isinstance(s, ast.Return) and s.value is not None and current is not None:
                current.append(s)
            for inner in nested_bodies(s):
                visit(inner, current)
    visit(f.tree.body, None)
    for rets in lists:
        drs = []
        for r in rets:
            v = r.value
            if isinstance(v, ast.Dict) and v.keys and all(k is not None and isinstance(k, ast.Constant) and isinstance(k.value, str) for k in v.keys):
                keys = sorted((k.value.encode('utf-8', 'surrogatepass') for k in v.keys))
                drs.append((keys, r))
        if not drs:
            continue
        n = len({tuple(k) for k, _ in drs})
        for keys, r in drs:
            shape = '{' + ', '.join(k.decode('utf-8', 'surrogatepass') for k in keys) + '}'
            if n >= 2:
                shape += f' - one of {n} return shapes; give each shape a class and tie them with a union alias'
            f.report('KELD06', r.lineno, f.col(r.lineno, r.col_offset), shape)

def oracle_findings(root):
    found = collections.defaultdict(list)
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            if not name.endswith('.py'):
                continue
            path = os.path.join(dirpath, name)
            try:
                text = open(path, 'rb').read().decode('utf-8')
                if text.startswith('\ufeff'):
                    text = text[1:]
                f = File(path, text)
            except (UnicodeDecodeError, SyntaxError, ValueError):
                continue
            for rule in (keld01, keld02, keld03, keld04, keld05, keld06):
                f.out = []
                rule(f)
                for p, line, col, code, detail in f.out:
                    found[(p, code)].append((line, col, detail))
    return found


def unescape(text):
    """A detail as finding_dump.h escapes it, read back."""
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r', 't': '\t'}.get(m.group(1), m.group(1)), text)


def dumped_findings(dump):
    """kel_rule_dump's lines, "path:line:column: CODE message [detail]"."""
    found = collections.defaultdict(list)
    with open(dump, encoding='utf-8', errors='surrogateescape') as lines:
        for row in lines:
            head, sep, rest = row.rstrip('\n').partition(': KEL')
            if not sep:
                continue
            path, line, col = head.rsplit(':', 2)
            code = 'KEL' + rest[:3]
            detail = ''
            if rest.endswith(']') and ' [' in rest:
                detail = unescape(rest[rest.index(' [') + 2:-1])
            found[(path, code)].append((int(line), int(col), detail))
    return found


def main():
    root, dump = sys.argv[1], sys.argv[2]
    theirs = oracle_findings(root)
    ours = dumped_findings(dump)
    differing = 0
    for key in sorted(set(ours) | set(theirs)):
        a, b = ours.get(key, []), theirs.get(key, [])
        if key[1] == 'KELD05':
            a, b = sorted(a), sorted(b)
        if a == b:
            continue
        differing += 1
        if differing <= 20:
            print(key)
            print('  only in the dump:  ', sorted(set(a) - set(b))[:5])
            print('  only in the oracle:', sorted(set(b) - set(a))[:5])
            if set(a) == set(b):
                print('  same findings in another order')
    print(f'{len(set(ours) | set(theirs))} (file, code) groups, {differing} differing')
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
