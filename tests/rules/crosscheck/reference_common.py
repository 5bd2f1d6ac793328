"""Shared plumbing of the independent rule references.

Each reference reads Python sources with CPython's own `ast` and `tokenize`
and prints findings as "path:line:column: CODE message [detail]", one per
line, in the rule's own order. Positions are 1-based lines and 1-based
character columns. Details have backslashes, line feeds, carriage returns
and tabs escaped so that one finding stays on one line (the C++ dump driver
escapes the same way).
"""

import ast
import io
import sys
import tokenize


def escape(text):
    return (text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
            .replace("\t", "\\t"))


class Source:
    """One parsed file: the tree, the text and position helpers."""

    def __init__(self, path, raw):
        self.path = path
        self.raw = raw
        text = raw.decode("utf-8")
        if text.startswith("\ufeff"):
            text = text[1:]
        self.text = text
        self.tree = ast.parse(raw)
        # Lines as CPython counts them for node positions: split after
        # "\r\n", "\r" and "\n".
        self.lines = text.splitlines(keepends=True) if text else [""]
        self.line_bytes = [line.encode("utf-8") for line in self.lines]
        self._tokens = None
        self._token_index = None

    # Positions -----------------------------------------------------------

    def char_col(self, lineno, col_offset):
        """1-based character column of a UTF-8 byte offset within a line."""
        if lineno - 1 >= len(self.line_bytes):
            return col_offset + 1
        prefix = self.line_bytes[lineno - 1][:col_offset]
        return len(prefix.decode("utf-8", errors="replace")) + 1

    def node_pos(self, node):
        return node.lineno, self.char_col(node.lineno, node.col_offset)

    # Tokens --------------------------------------------------------------

    @property
    def tokens(self):
        if self._tokens is None:
            gen = tokenize.generate_tokens(io.StringIO(self.text).readline)
            self._tokens = [t for t in gen]
            self._token_index = {}
            for i, tok in enumerate(self._tokens):
                self._token_index.setdefault(tok.start, i)
        return self._tokens

    def token_at_or_after(self, line, col0):
        """Index of the first token starting at or after (line, 0-based char col)."""
        toks = self.tokens
        i = self._token_index.get((line, col0))
        if i is not None:
            return i
        lo, hi = 0, len(toks)
        while lo < hi:
            mid = (lo + hi) // 2
            if toks[mid].start < (line, col0):
                lo = mid + 1
            else:
                hi = mid
        return lo

    def name_after(self, line, col0, name):
        """Position (line, 1-based col) of the first NAME token `name` at or after a point."""
        toks = self.tokens
        i = self.token_at_or_after(line, col0)
        while i < len(toks):
            tok = toks[i]
            if tok.type == tokenize.NAME and tok.string == name:
                return tok.start[0], tok.start[1] + 1
            i += 1
        raise ValueError(f"{self.path}: name {name!r} not found after {line}:{col0}")

    def def_name_pos(self, node):
        """Position of the name of a def, async def or class statement."""
        col0 = self.char_col(node.lineno, node.col_offset) - 1
        return self.name_after(node.lineno, col0, node.name)

    def attr_name_pos(self, node):
        """Position of the attribute name of an Attribute node."""
        value = node.value
        col0 = self.char_col(value.end_lineno, value.end_col_offset) - 1
        return self.name_after(value.end_lineno, col0, node.attr)


class Finding:
    __slots__ = ("line", "col", "code", "message", "detail")

    def __init__(self, pos, code, message, detail=None):
        self.line, self.col = pos
        self.code = code
        self.message = message
        self.detail = detail

    def render(self, path):
        out = f"{path}:{self.line}:{self.col}: {self.code} {self.message}"
        if self.detail is not None:
            out += f" [{escape(self.detail)}]"
        return out


FUNCS = (ast.FunctionDef, ast.AsyncFunctionDef)


class Walker:
    """A walker in evaluation order, with the hooks the rules override."""

    def visit_stmt(self, node):
        self.walk_stmt(node)

    def visit_expr(self, node):
        self.walk_expr(node)

    def visit_body(self, body):
        for stmt in body:
            self.visit_stmt(stmt)

    def visit_opt(self, node):
        if node is not None:
            self.visit_expr(node)

    def visit_pattern(self, node):
        self.walk_pattern(node)

    def visit_parameters(self, args):
        defaults = list(args.defaults) + [d for d in args.kw_defaults if d is not None]
        for d in defaults:
            self.visit_expr(d)
        params = list(args.posonlyargs) + list(args.args)
        if args.vararg:
            params.append(args.vararg)
        params += list(args.kwonlyargs)
        if args.kwarg:
            params.append(args.kwarg)
        for p in params:
            if p.annotation is not None:
                self.visit_expr(p.annotation)

    def visit_type_params(self, params):
        for p in params:
            self.visit_opt(getattr(p, "bound", None))
            self.visit_opt(getattr(p, "default_value", None))

    def walk_stmt(self, node):
        v = self.visit_expr
        if isinstance(node, FUNCS):
            for d in node.decorator_list:
                v(d)
            self.visit_type_params(getattr(node, "type_params", []))
            self.visit_parameters(node.args)
            self.visit_opt(node.returns)
            self.visit_body(node.body)
        elif isinstance(node, ast.ClassDef):
            for d in node.decorator_list:
                v(d)
            self.visit_type_params(getattr(node, "type_params", []))
            for b in node.bases:
                v(b)
            for k in node.keywords:
                v(k.value)
            self.visit_body(node.body)
        elif isinstance(node, ast.Return):
            self.visit_opt(node.value)
        elif isinstance(node, ast.Delete):
            for t in node.targets:
                v(t)
        elif isinstance(node, ast.Assign):
            v(node.value)
            for t in node.targets:
                v(t)
        elif isinstance(node, ast.TypeAlias):
            v(node.value)
            self.visit_type_params(node.type_params)
            v(node.name)
        elif isinstance(node, ast.AugAssign):
            v(node.value)
            v(node.target)
        elif isinstance(node, ast.AnnAssign):
            self.visit_opt(node.value)
            v(node.annotation)
            v(node.target)
        elif isinstance(node, (ast.For, ast.AsyncFor)):
            v(node.iter)
            v(node.target)
            self.visit_body(node.body)
            self.visit_body(node.orelse)
        elif isinstance(node, ast.While):
            v(node.test)
            self.visit_body(node.body)
            self.visit_body(node.orelse)
        elif isinstance(node, ast.If):
            v(node.test)
            self.visit_body(node.body)
            self.visit_body(node.orelse)
        elif isinstance(node, (ast.With, ast.AsyncWith)):
            for item in node.items:
                v(item.context_expr)
                self.visit_opt(item.optional_vars)
            self.visit_body(node.body)
        elif isinstance(node, ast.Match):
            v(node.subject)
            for case in node.cases:
                self.visit_pattern(case.pattern)
                self.visit_opt(case.guard)
                self.visit_body(case.body)
        elif isinstance(node, ast.Raise):
            self.visit_opt(node.exc)
            self.visit_opt(node.cause)
        elif isinstance(node, (ast.Try, getattr(ast, "TryStar", ast.Try))):
            self.visit_body(node.body)
            for h in node.handlers:
                self.visit_handler(h)
            self.visit_body(node.orelse)
            self.visit_body(node.finalbody)
        elif isinstance(node, ast.Assert):
            v(node.test)
            self.visit_opt(node.msg)
        elif isinstance(node, ast.Expr):
            v(node.value)
        # Import, ImportFrom, Global, Nonlocal, Pass, Break, Continue: nothing.

    def visit_handler(self, h):
        self.visit_opt(h.type)
        self.visit_body(h.body)

    def visit_comprehension(self, gen):
        self.visit_expr(gen.iter)
        self.visit_expr(gen.target)
        for c in gen.ifs:
            self.visit_expr(c)

    def walk_expr(self, node):
        v = self.visit_expr
        if isinstance(node, ast.BoolOp):
            for x in node.values:
                v(x)
        elif isinstance(node, ast.NamedExpr):
            v(node.value)
            v(node.target)
        elif isinstance(node, ast.BinOp):
            v(node.left)
            v(node.right)
        elif isinstance(node, ast.UnaryOp):
            v(node.operand)
        elif isinstance(node, ast.Lambda):
            self.visit_parameters(node.args)
            v(node.body)
        elif isinstance(node, ast.IfExp):
            v(node.test)
            v(node.body)
            v(node.orelse)
        elif isinstance(node, ast.Dict):
            for k, val in zip(node.keys, node.values):
                self.visit_opt(k)
                v(val)
        elif isinstance(node, (ast.Set, ast.List, ast.Tuple)):
            for x in node.elts:
                v(x)
        elif isinstance(node, (ast.ListComp, ast.SetComp, ast.GeneratorExp)):
            for g in node.generators:
                self.visit_comprehension(g)
            v(node.elt)
        elif isinstance(node, ast.DictComp):
            for g in node.generators:
                self.visit_comprehension(g)
            v(node.key)
            v(node.value)
        elif isinstance(node, (ast.Await, ast.YieldFrom)):
            v(node.value)
        elif isinstance(node, ast.Yield):
            self.visit_opt(node.value)
        elif isinstance(node, ast.Compare):
            v(node.left)
            for c in node.comparators:
                v(c)
        elif isinstance(node, ast.Call):
            v(node.func)
            for a in node.args:
                v(a)
            for k in node.keywords:
                self.visit_keyword(k)
        elif isinstance(node, ast.FormattedValue):
            v(node.value)
            self.visit_opt(node.format_spec)
        elif isinstance(node, ast.JoinedStr):
            for x in node.values:
                if not isinstance(x, ast.Constant):
                    v(x)
        elif isinstance(node, ast.Attribute):
            v(node.value)
        elif isinstance(node, ast.Subscript):
            v(node.value)
            v(node.slice)
        elif isinstance(node, ast.Starred):
            v(node.value)
        elif isinstance(node, ast.Slice):
            self.visit_opt(node.lower)
            self.visit_opt(node.upper)
            self.visit_opt(node.step)
        # Name, Constant: leaves.

    def visit_keyword(self, k):
        self.visit_expr(k.value)

    def walk_pattern(self, p):
        if isinstance(p, ast.MatchValue):
            self.visit_expr(p.value)
        elif isinstance(p, (ast.MatchSequence, ast.MatchOr)):
            for x in p.patterns:
                self.visit_pattern(x)
        elif isinstance(p, ast.MatchMapping):
            for k in p.keys:
                self.visit_expr(k)
            for x in p.patterns:
                self.visit_pattern(x)
        elif isinstance(p, ast.MatchClass):
            self.visit_expr(p.cls)
            for x in p.patterns:
                self.visit_pattern(x)
            for x in p.kwd_patterns:
                self.visit_pattern(x)
        elif isinstance(p, ast.MatchAs):
            if p.pattern is not None:
                self.visit_pattern(p.pattern)


def nested_bodies(stmt):
    """Statement lists directly inside a statement, in source order."""
    if isinstance(stmt, FUNCS + (ast.ClassDef,)):
        return [stmt.body]
    if isinstance(stmt, (ast.For, ast.AsyncFor, ast.While, ast.If)):
        return [stmt.body, stmt.orelse]
    if isinstance(stmt, (ast.With, ast.AsyncWith)):
        return [stmt.body]
    if isinstance(stmt, ast.Match):
        return [c.body for c in stmt.cases]
    if isinstance(stmt, (ast.Try, getattr(ast, "TryStar", ast.Try))):
        return [stmt.body] + [h.body for h in stmt.handlers] + [stmt.orelse, stmt.finalbody]
    return []


OPTIONS = {"verbs": []}


def main(checks):
    """Runs `checks` (code -> function(Source) -> [Finding]) over the files named
    on the command line or, with "-", over paths read from standard input.
    The first argument is a comma-separated list of codes."""
    codes = sys.argv[1].split(",")
    args = sys.argv[2:]
    if args[:1] == ["--verbs"]:
        OPTIONS["verbs"] = [v for v in args[1].split(",") if v]
        args = args[2:]
    if args == ["-"]:
        paths = [line.rstrip("\n") for line in sys.stdin if line.strip()]
    else:
        paths = args
    out = sys.stdout
    for path in paths:
        try:
            with open(path, "rb") as f:
                raw = f.read()
            src = Source(path, raw)
        except UnicodeDecodeError:
            # The linter refuses to read a file that is not UTF-8.
            print(f"{path}: NOT-UTF8", file=sys.stderr)
            continue
        except (SyntaxError, ValueError, OSError, RecursionError, MemoryError):
            continue
        for code in codes:
            try:
                found = checks[code](src)
            except RecursionError:
                print(f"{path}: RECURSION", file=sys.stderr)
                continue
            for finding in found:
                out.write(finding.render(path) + "\n")
