#!/usr/bin/env python3
"""Independent reference for the default-on rules and the comment shape rule.

Written from the rule descriptions alone, on CPython's ast and tokenize, to
cross-check the C++ rules over large corpora. It prints one finding per line
as "path:line:column: CODE message [detail]", each rule in its own order,
files in the order given.

    default_rules_ref.py [--codes KELF01,KELF02,...] [--fix-out DIR] PATH...

PATH may be a file or a directory (walked for *.py). With --fix-out, the
comment realignment of every file is written below DIR (same relative
path) when it changes the text, for comparison with the fixer.
"""

import argparse
import ast
import bisect
import ctypes
import io
import os
import re
import sys
import tokenize
import unicodedata


def escape(text):
    """A detail as the dump format writes it (finding_dump.h)."""
    return (text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            .replace("\t", "\\t"))

# ----------------------------------------------------------------- Unicode

_WS = set(
    [chr(c) for c in range(0x09, 0x0E)]
    + ["\u0020", "\u0085", "\u00a0", "\u1680"]
    + [chr(c) for c in range(0x2000, 0x200B)]
    + ["\u2028", "\u2029", "\u202f", "\u205f", "\u3000"]
)


def is_ws(ch):
    return ch in _WS


def trim(s):
    i, j = 0, len(s)
    while i < j and s[i] in _WS:
        i += 1
    while j > i and s[j - 1] in _WS:
        j -= 1
    return s[i:j]


def trim_start(s):
    i = 0
    while i < len(s) and s[i] in _WS:
        i += 1
    return s[i:]


def trim_end(s):
    j = len(s)
    while j > 0 and s[j - 1] in _WS:
        j -= 1
    return s[:j]


def _load_icu():
    for name in ("libicuuc.so.72", "libicuuc.so"):
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            continue
        for suffix in ("_72", ""):
            fn = getattr(lib, "u_hasBinaryProperty" + suffix, None)
            if fn is not None:
                fn.argtypes = [ctypes.c_int32, ctypes.c_int]
                fn.restype = ctypes.c_int8
                return fn
    return None


_HAS_PROP = _load_icu()
_ALPHABETIC, _UPPERCASE = 0, 30


def is_alphabetic(ch):
    if _HAS_PROP is not None:
        return bool(_HAS_PROP(ord(ch), _ALPHABETIC))
    return ch.isalpha()


def is_uppercase(ch):
    if _HAS_PROP is not None:
        return bool(_HAS_PROP(ord(ch), _UPPERCASE))
    return ch.isupper()


def is_alnum(ch):
    return is_alphabetic(ch) or unicodedata.category(ch) in ("Nd", "Nl", "No")


def blen(s):
    return len(s.encode("utf-8", "surrogatepass"))


# ----------------------------------------------------------------- source


class Source:
    """One file: text, line index, line texts, tokens."""

    def __init__(self, path, raw_bytes):
        self.path = path
        text = raw_bytes.decode("utf-8")
        self.orig = text
        self.bom = text.startswith("\ufeff")
        self.text = text[1:] if self.bom else text
        # Line texts: split at every line feed, BOM kept.
        self.lines = text.split("\n")
        # Line starts (char offsets into self.text): \n, \r\n, lone \r.
        starts = [0]
        t = self.text
        i, n = 0, len(t)
        while i < n:
            c = t[i]
            if c == "\n":
                starts.append(i + 1)
            elif c == "\r" and (i + 1 >= n or t[i + 1] != "\n"):
                starts.append(i + 1)
            i += 1
        self.starts = starts
        # Byte-encoded physical lines (per the same split) for col_offset.
        self._line_bytes = {}
        self.tree = ast.parse(self.text, filename=path)
        self.tokens = self._tokens()

    def has_line(self, n):
        return 1 <= n <= len(self.lines)

    def line_text(self, n):
        return self.lines[n - 1]

    def position(self, off):
        line = bisect.bisect_right(self.starts, off)
        return line, off - self.starts[line - 1] + 1

    def line_of(self, off):
        return bisect.bisect_right(self.starts, off)

    def _physical(self, lineno):
        end = self.starts[lineno] if lineno < len(self.starts) else len(self.text)
        return self.text[self.starts[lineno - 1]:end]

    def offset(self, lineno, col_bytes):
        """Char offset of an ast (lineno, col_offset) pair."""
        b = self._line_bytes.get(lineno)
        if b is None:
            b = self._physical(lineno).encode("utf-8", "surrogatepass")
            self._line_bytes[lineno] = b
        return self.starts[lineno - 1] + len(b[:col_bytes].decode("utf-8", "surrogatepass"))

    def start(self, node):
        return self.offset(node.lineno, node.col_offset)

    def end(self, node):
        return self.offset(node.end_lineno, node.end_col_offset)

    def _tokens(self):
        # tokenize splits lines at line feeds only; a lone carriage return
        # also ends a line, so it is turned into a line feed (same length, so
        # the offsets hold).
        t = re.sub(r"\r(?!\n)", "\n", self.text)
        out = []
        nl_starts = [0]
        for i, c in enumerate(t):
            if c == "\n":
                nl_starts.append(i + 1)
        gen = tokenize.generate_tokens(io.StringIO(t).readline)
        for tok in gen:
            (r0, c0), (r1, c1) = tok.start, tok.end
            if r0 - 1 >= len(nl_starts):
                continue
            s = nl_starts[r0 - 1] + c0
            e = nl_starts[r1 - 1] + c1 if r1 - 1 < len(nl_starts) else len(self.text)
            out.append((tok.type, tok.string, s, e))
        return out


# ----------------------------------------------------------------- comments


class Comment:
    __slots__ = ("raw", "body", "line", "column", "own_line")


def collect_comments(src):
    out = []
    for kind, string, s, e in src.tokens:
        if kind != tokenize.COMMENT:
            continue
        c = Comment()
        # The token runs from its '#' to the line break.
        j = s
        t = src.text
        while j < len(t) and t[j] not in "\r\n":
            j += 1
        c.raw = t[s:j]
        c.line, c.column = src.position(s)
        if src.has_line(c.line):
            before = src.line_text(c.line)[: c.column - 1]
            c.own_line = trim(before) == ""
        else:
            c.own_line = False
        b = c.raw.lstrip("#")
        if b.startswith(" "):
            b = b[1:]
        c.body = b
        out.append(c)
    return out


def continues(prev, cur):
    # A bare `#` (empty body) ends its block: `# NOTE: A`, `#`, `#   more`
    # are three blocks.
    return (
        prev.body != ""
        and cur.own_line
        and cur.line == prev.line + 1
        and cur.body != ""
        and is_ws(cur.body[0])
    )


def group_blocks(comments):
    blocks = []
    i, n = 0, len(comments)
    while i < n:
        k = i + 1
        while k < n and continues(comments[k - 1], comments[k]):
            k += 1
        blocks.append(comments[i:k])
        i = k
    return blocks


_DIRECTIVES = (
    "type:", "noqa", "pragma:", "pylint:", "mypy:", "ruff:", "fmt:", "isort:",
    "yapf:", "nosec", "pyright:", "flake8:", "nokel", "kel:",
)


def ascii_lower(s):
    return "".join(chr(ord(ch) + 32) if "A" <= ch <= "Z" else ch for ch in s)


def is_exempt(c):
    if c.line == 1 and c.column == 1 and c.body.startswith("!"):
        return True
    t = trim(c.body)
    if t == "":
        return True
    if not any(is_alnum(ch) for ch in t):
        return True
    if c.line in (1, 2) and ("coding:" in t or "coding=" in t):
        return True
    low = ascii_lower(t)
    return any(low.startswith(p) for p in _DIRECTIVES)


NO_PREFIX = "Comment must start with NOTE:, TODO:, or XXX:"
NO_CAPITAL = "Comment must start with a capital letter"
NO_PERIOD = "Comment must end with a period"


def strip_prefix(t):
    if t.startswith("NOTE:") or t.startswith("TODO:"):
        return t[5:]
    if t.startswith("XXX:"):
        return t[4:]
    return None


def header_fault(c):
    rest = strip_prefix(trim_start(c.body))
    if rest is None:
        return NO_PREFIX
    rest = trim_start(rest)
    if rest == "":
        return None
    ch = rest[0]
    if is_alphabetic(ch) and not is_uppercase(ch):
        return NO_CAPITAL
    return None


def leading_marks(raw):
    h = 0
    while h < len(raw) and raw[h] == "#":
        h += 1
    return h


def header_word_column(c):
    h = leading_marks(c.raw)
    t = trim_start(c.raw[h:])
    rest = strip_prefix(t)
    if rest is None:
        return None
    rest = trim_start(rest)
    return c.column + (blen(c.raw) - blen(rest))


def realign_raw(c, target):
    h = leading_marks(c.raw)
    rest = trim_start(c.raw[h:])
    if rest == "":
        return None
    n = target - c.column - h if target >= c.column + h else 0
    return "#" * h + " " * n + rest


# ----------------------------------------------------------------- KELF04

_ENDS = ".!?"
_CLOSERS = "\"')]}`"


def check_comment_shape(src):
    out = []
    for block in group_blocks(collect_comments(src)):
        head = block[0]
        if is_exempt(head):
            continue
        fault = header_fault(head)
        if fault is not None:
            out.append((head.line, head.column, "KELF04", fault, None))
            continue
        last = block[-1]
        t = trim_end(last.body)
        while t and t[-1] in _CLOSERS:
            t = t[:-1]
        if not t or t[-1] not in _ENDS:
            out.append((last.line, last.column, "KELF04", NO_PERIOD, None))
    return out


# ----------------------------------------------------------------- KELF05

ALIGN = "Continuation line must align under the first word of the comment"


def checked_blocks(comments):
    for block in group_blocks(comments):
        if len(block) < 2:
            continue
        head = block[0]
        if is_exempt(head) or header_fault(head) is not None:
            continue
        target = header_word_column(head)
        if target is None:
            continue
        yield block, target


def misaligned(block, target):
    for c in block[1:]:
        h = leading_marks(c.raw)
        rest = trim_start(c.raw[h:])
        if rest == "":
            continue
        word = c.column + (blen(c.raw) - blen(rest))
        if word != target:
            yield c


def check_comment_alignment(src):
    out = []
    for block, target in checked_blocks(collect_comments(src)):
        for c in misaligned(block, target):
            out.append((c.line, c.column, "KELF05", ALIGN, None))
    return out


def fix_comment_alignment(src):
    replaced = {}
    for block, target in checked_blocks(collect_comments(src)):
        for c in misaligned(block, target):
            new = realign_raw(c, target)
            if new is None or not src.has_line(c.line):
                continue
            lt = src.line_text(c.line)
            if lt.endswith(c.raw):
                replaced.setdefault(c.line, lt[: len(lt) - len(c.raw)] + new)
    if not replaced:
        return src.orig
    return "\n".join(replaced.get(i + 1, lt) for i, lt in enumerate(src.lines))


# ----------------------------------------------------------------- blocks

COMPOUND = (ast.For, ast.AsyncFor, ast.While, ast.If, ast.With, ast.AsyncWith, ast.Match, ast.Try, ast.TryStar)


def if_clauses(src, node):
    """The elif/else clauses of an if: list of (keyword offset, body)."""
    clauses = []
    cur = node
    while True:
        orelse = cur.orelse
        if not orelse:
            break
        prev_end = src.end(cur.body[-1])
        if (
            len(orelse) == 1
            and isinstance(orelse[0], ast.If)
            and src.text.startswith("elif", src.start(orelse[0]))
        ):
            clauses.append((src.start(orelse[0]), orelse[0].body))
            cur = orelse[0]
            continue
        clauses.append((keyword_after(src, prev_end, "else"), orelse))
        break
    return clauses


_SKIP_TOKENS = (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT)


def token_index_at(src, off):
    return bisect.bisect_left(src._tok_starts, off)


def keyword_after(src, off, word):
    if not hasattr(src, "_tok_starts"):
        src._tok_starts = [t[2] for t in src.tokens]
    i = token_index_at(src, off)
    while i < len(src.tokens):
        kind, string, s, _ = src.tokens[i]
        if kind in _SKIP_TOKENS or string == ";":
            i += 1
            continue
        assert string == word, (src.path, string, word, src.position(s))
        return s
    raise AssertionError("keyword not found")


def stmt_start(src, node):
    """Offset of a statement's first byte: the '@' of its first decorator."""
    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)) and node.decorator_list:
        if not hasattr(src, "_tok_starts"):
            src._tok_starts = [t[2] for t in src.tokens]
        i = token_index_at(src, src.start(node.decorator_list[0])) - 1
        while i >= 0:
            kind, string, s, _ = src.tokens[i]
            if string == "@" and kind == tokenize.OP:
                return s
            i -= 1
        raise AssertionError("decorator without @")
    return src.start(node)


def child_suites(src, node):
    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.With, ast.AsyncWith)):
        return [node.body]
    if isinstance(node, (ast.For, ast.AsyncFor, ast.While)):
        return [node.body, node.orelse]
    if isinstance(node, ast.If):
        return [node.body] + [b for _, b in if_clauses(src, node)]
    if isinstance(node, ast.Match):
        return [c.body for c in node.cases]
    if isinstance(node, (ast.Try, ast.TryStar)):
        return [node.body] + [h.body for h in node.handlers] + [node.orelse, node.finalbody]
    return []


def is_single_line_guard(src, node):
    if src.line_of(stmt_start(src, node)) != src.line_of(src.end(node)):
        return False
    if isinstance(node, (ast.For, ast.AsyncFor, ast.While)):
        suite = node.orelse or node.body
    elif isinstance(node, ast.If):
        cl = if_clauses(src, node)
        suite = cl[-1][1] if cl else node.body
    elif isinstance(node, (ast.With, ast.AsyncWith)):
        suite = node.body
    elif isinstance(node, ast.Match):
        if not node.cases:
            return False
        suite = node.cases[-1].body
    elif isinstance(node, (ast.Try, ast.TryStar)):
        if node.finalbody:
            suite = node.finalbody
        elif node.orelse:
            suite = node.orelse
        elif node.handlers:
            suite = node.handlers[-1].body
        else:
            suite = node.body
    else:
        return False
    return len(suite) == 1 and isinstance(suite[0], ast.Return)


def search_up(src, suite, word):
    L = src.line_of(stmt_start(src, suite[0]))
    if L < 2:
        return 1
    if not src.has_line(L - 1):
        return L
    n = L - 1
    while n >= 1:
        if trim_start(src.line_text(n)).startswith(word):
            return n
        n -= 1
    return 1


def continuation_lines(src, node):
    if isinstance(node, ast.If):
        return [src.line_of(off) for off, _ in if_clauses(src, node)]
    if isinstance(node, (ast.Try, ast.TryStar)):
        out = [src.line_of(src.start(h)) for h in node.handlers]
        if node.orelse:
            out.append(search_up(src, node.orelse, "else"))
        if node.finalbody:
            out.append(search_up(src, node.finalbody, "finally"))
        return out
    return []


def is_blank(src, n):
    return trim(src.line_text(n)) == ""


def is_comment_line(src, n):
    return trim_start(src.line_text(n)).startswith("#")


def blank_test(src, L):
    """None when the test passes, else the insertion line."""
    if L < 2:
        return None
    top = L
    if src.has_line(L - 1):
        while is_comment_line(src, top - 1):
            top -= 1
            if top < 2:
                top = 1
                break
    if top >= 2 and src.has_line(top - 1) and not is_blank(src, top - 1):
        return top
    return None


AFTER_BLOCK = "Missing blank line after indented block"
BEFORE_CLAUSE = "Missing blank line before continuation clause"
BEFORE_RETURN = "Missing blank line before return"


def check_blank_after_block(src):
    out = []

    def visit(stmts):
        for p, s in enumerate(stmts):
            if p >= 1:
                prev = stmts[p - 1]
                if isinstance(prev, COMPOUND) and not is_single_line_guard(src, prev):
                    top = blank_test(src, src.line_of(stmt_start(src, s)))
                    if top is not None:
                        out.append((top, 1, "KELF01", AFTER_BLOCK, None))
            for c in continuation_lines(src, s):
                top = blank_test(src, c)
                if top is not None:
                    out.append((top, 1, "KELF01", BEFORE_CLAUSE, None))
            for suite in child_suites(src, s):
                visit(suite)

    visit(src.tree.body)
    return out


def check_blank_before_return(src):
    out = []

    def visit(stmts):
        for p, s in enumerate(stmts):
            if p >= 1 and isinstance(s, ast.Return):
                prev = stmts[p - 1]
                if not (isinstance(prev, COMPOUND) and not is_single_line_guard(src, prev)):
                    L, col = src.position(src.start(s))
                    if L != 1:
                        top = blank_test(src, L)
                        if top is not None:
                            out.append((top, col, "KELF02", BEFORE_RETURN, None))
            for suite in child_suites(src, s):
                visit(suite)

    visit(src.tree.body)
    return out


# ----------------------------------------------------------------- walker


def _fields_in_order(node):
    """Children of a node in evaluation order (the walker's order)."""
    A = ast
    if isinstance(node, A.Assign):
        return [node.value] + node.targets
    if isinstance(node, A.AugAssign):
        return [node.value, node.target]
    if isinstance(node, A.AnnAssign):
        return [node.value, node.annotation, node.target]
    if isinstance(node, A.NamedExpr):
        return [node.value, node.target]
    if isinstance(node, (A.For, A.AsyncFor)):
        return [node.iter, node.target] + node.body + node.orelse
    if isinstance(node, A.While):
        return [node.test] + node.body + node.orelse
    if isinstance(node, A.If):
        return [node.test] + node.body + node.orelse
    if isinstance(node, (A.Try, A.TryStar)):
        return node.body + node.handlers + node.orelse + node.finalbody
    if isinstance(node, A.ExceptHandler):
        return [node.type] + node.body
    if isinstance(node, (A.With, A.AsyncWith)):
        out = []
        for item in node.items:
            out += [item.context_expr, item.optional_vars]
        return out + node.body
    if isinstance(node, A.Match):
        return [node.subject] + node.cases
    if isinstance(node, A.match_case):
        return [node.pattern, node.guard] + node.body
    if isinstance(node, (A.ListComp, A.SetComp, A.GeneratorExp)):
        return node.generators + [node.elt]
    if isinstance(node, A.DictComp):
        return node.generators + [node.key, node.value]
    if isinstance(node, A.comprehension):
        return [node.iter, node.target] + node.ifs
    if isinstance(node, A.IfExp):
        return [node.test, node.body, node.orelse]
    if isinstance(node, A.Call):
        return [node.func] + node.args + node.keywords
    if isinstance(node, A.Dict):
        out = []
        for k, v in zip(node.keys, node.values):
            out += [k, v]
        return out
    if isinstance(node, A.TypeAlias):
        return [node.value] + node.type_params + [node.name]
    if isinstance(node, (A.FunctionDef, A.AsyncFunctionDef)):
        return node.decorator_list + node.type_params + [node.args, node.returns] + node.body
    if isinstance(node, A.ClassDef):
        return node.decorator_list + node.type_params + node.bases + node.keywords + node.body
    if isinstance(node, A.Lambda):
        return [node.args, node.body]
    if isinstance(node, A.arguments):
        args = node.posonlyargs + node.args
        defaults = list(node.defaults) + [d for d in node.kw_defaults if d is not None]
        annotated = args + ([node.vararg] if node.vararg else []) + node.kwonlyargs + (
            [node.kwarg] if node.kwarg else []
        )
        return defaults + [a.annotation for a in annotated]
    if isinstance(node, A.FormattedValue):
        return [node.value, node.format_spec]
    out = []
    for _, value in ast.iter_fields(node):
        if isinstance(value, list):
            out += [v for v in value if isinstance(v, ast.AST)]
        elif isinstance(value, ast.AST):
            out.append(value)
    return out


class Walker:
    """Depth-first walk; hooks run before the node's children."""

    def walk(self, node):
        if node is None:
            return
        if isinstance(node, list):
            for n in node:
                self.walk(n)
            return
        if isinstance(node, (ast.expr_context, ast.boolop, ast.operator, ast.unaryop, ast.cmpop)):
            return
        self.hook(node)
        for child in _fields_in_order(node):
            if child is None or isinstance(child, (ast.expr_context,)):
                continue
            self.walk_child(node, child)

    def walk_child(self, parent, child):
        self.walk(child)

    def hook(self, node):
        pass


# ----------------------------------------------------------------- KELN03

SINGLE = "Name must not be a single character"
_TYPEVARS = ("TypeVar", "NewType", "ParamSpec", "TypeVarTuple")


class NameVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.out = []
        self._skip = set()

    def judge(self, off, name):
        if len(name) != 1 or name in ("_", "e"):
            return
        line, col = self.src.position(off)
        self.out.append((line, col, "KELN03", SINGLE, name))

    def judge_node(self, node):
        s, e = self.src.start(node), self.src.end(node)
        self.judge(s, self.src.text[s:e])

    def hook(self, node):
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.Call):
            f = node.value.func
            name = f.id if isinstance(f, ast.Name) else f.attr if isinstance(f, ast.Attribute) else None
            if name in _TYPEVARS:
                for t in node.targets:
                    self._skip.add(id(t))
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store):
            self.judge_node(node)
        elif isinstance(node, ast.arguments):
            every = node.posonlyargs + node.args + ([node.vararg] if node.vararg else []) + node.kwonlyargs + (
                [node.kwarg] if node.kwarg else []
            )
            for a in every:
                s = self.src.start(a)
                self.judge(s, self._ident_at(s))
        elif isinstance(node, ast.ExceptHandler) and node.name is not None:
            s = self._handler_name(node)
            self.judge(s, self._ident_at(s))

    def _ident_at(self, s):
        t = self.src.text
        j = s + 1
        while j < len(t) and t[s : j + 1].isidentifier():
            j += 1
        return t[s:j]

    def _handler_name(self, h):
        src = self.src
        if not hasattr(src, "_tok_starts"):
            src._tok_starts = [t[2] for t in src.tokens]
        i = token_index_at(src, src.end(h.type))
        while i < len(src.tokens):
            kind, string, s, _ = src.tokens[i]
            if kind == tokenize.NAME and string == "as":
                j = i + 1
                while src.tokens[j][0] in _SKIP_TOKENS:
                    j += 1
                return src.tokens[j][2]
            i += 1
        raise AssertionError("no as name")

    def walk_child(self, parent, child):
        if id(child) in self._skip:
            return
        self.walk(child)


def check_naming(src):
    v = NameVisitor(src)
    v.walk(src.tree.body)
    return v.out


# ----------------------------------------------------------------- KELD04

TUPLE = "Function returning multiple values must use a class, not a tuple"


def check_tuple_returns(src):
    out = []

    class V(Walker):
        def hook(self, node):
            if isinstance(node, ast.Return) and isinstance(node.value, ast.Tuple) and node.value.elts:
                line, col = src.position(src.start(node))
                out.append((line, col, "KELD04", TUPLE, None))

    V().walk(src.tree.body)
    return out


# ----------------------------------------------------------------- KELD05

EMPTY = "Empty string must not stand for an absent value, use None"
D_PARAM = 'parameter default `= ""` - default to None'
D_ANN = 'annotated default `: str = ""` - annotate `| None` and default to None'
D_GET = '`dict.get(key, "")` fallback - drop the default so a missing key is None'
D_OR = '`or ""` fallback - let the value stay None'


def is_empty_str(node):
    return isinstance(node, ast.Constant) and isinstance(node.value, str) and node.value == ""


class EmptyStringVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.out = []

    def report(self, node, detail):
        line, col = self.src.position(self.src.start(node))
        self.out.append((line, col, "KELD05", EMPTY, detail))

    def hook(self, node):
        if isinstance(node, ast.AnnAssign):
            if node.value is not None and is_empty_str(node.value):
                self.report(node.value, D_ANN)
        elif isinstance(node, ast.arguments):
            for d in list(node.defaults) + [d for d in node.kw_defaults if d is not None]:
                if is_empty_str(d):
                    self.report(d, D_PARAM)
        elif isinstance(node, ast.Call):
            f = node.func
            if isinstance(f, ast.Attribute) and f.attr == "get" and len(node.args) >= 2:
                if is_empty_str(node.args[1]):
                    self.report(node.args[1], D_GET)
        elif isinstance(node, ast.BoolOp) and isinstance(node.op, ast.Or):
            for v in node.values:
                if is_empty_str(v):
                    self.report(v, D_OR)


def check_empty_string(src):
    v = EmptyStringVisitor(src)
    v.walk(src.tree.body)
    return v.out


# ----------------------------------------------------------------- driver

RULES = {
    "KELF04": check_comment_shape,
    "KELF05": check_comment_alignment,
    "KELF01": check_blank_after_block,
    "KELF02": check_blank_before_return,
    "KELN03": check_naming,
    "KELD04": check_tuple_returns,
    "KELD05": check_empty_string,
}


def iter_files(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, files in os.walk(p, followlinks=False):
                dirs.sort()
                for f in sorted(files):
                    if f.endswith(".py") and f != ".py":
                        yield os.path.join(root, f)
        else:
            yield p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--codes", default=",".join(RULES))
    ap.add_argument("--fix-out")
    ap.add_argument("--fix-root", default="")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    codes = args.codes.split(",")
    w = sys.stdout.write
    skipped = 0
    for path in iter_files(args.paths):
        try:
            with open(path, "rb") as fh:
                data = fh.read()
            src = Source(path, data)
        except (UnicodeDecodeError, SyntaxError, ValueError, tokenize.TokenError, OSError, RecursionError) as exc:
            sys.stderr.write(f"skipping {path}: {type(exc).__name__}\n")
            skipped += 1
            continue
        for code in codes:
            try:
                found = RULES[code](src)
            except AssertionError as exc:
                sys.stderr.write(f"{path}: reference gave up on {code}: {exc}\n")
                continue
            for line, col, c, msg, detail in found:
                d = f" [{escape(detail)}]" if detail is not None else ""
                w(f"{path}:{line}:{col}: {c} {msg}{d}\n")
        if args.fix_out:
            fixed = fix_comment_alignment(src)
            if fixed != src.orig:
                rel = os.path.relpath(path, args.fix_root) if args.fix_root else path.lstrip("/")
                dest = os.path.join(args.fix_out, rel)
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with open(dest, "w", encoding="utf-8", newline="") as fh:
                    fh.write(fixed)
    sys.stderr.write(f"skipped {skipped} files\n")


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    main()
