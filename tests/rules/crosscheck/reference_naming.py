"""Independent reference of the naming rules KELN01, KELN02, KELN04.

Usage: PYENV_VERSION=3.13.0 python3 reference_naming.py CODE[,CODE] [--verbs a,b] FILE... | -

KELN04 reads its two word lists (one word per line) from the files named by
the environment variables KEL_APPROVED and KEL_LEXICON, by default the data
files under src/python/rules/data.
"""

import ast
import os
import unicodedata

from reference_common import FUNCS, OPTIONS, Finding, Walker, main, nested_bodies

# KELN01 --------------------------------------------------------------------


def check_keln01(src):
    found = []

    def visit(body):
        for stmt in body:
            if isinstance(stmt, (ast.Import, ast.ImportFrom)):
                for alias in stmt.names:
                    if alias.asname is None:
                        continue
                    if alias.asname == alias.name.split(".")[-1]:
                        continue
                    found.append(Finding(src.node_pos(alias), "KELN01", "Import must not use an alias",
                                         alias.asname))
            for nested in nested_bodies(stmt):
                visit(nested)

    visit(src.tree.body)
    return found


# KELN02 --------------------------------------------------------------------


def is_private(name):
    if not name or name[0] != "_" or len(name) <= 1:
        return False
    return not (name.startswith("__") and name.endswith("__"))


def is_alphabetic(ch):
    # Unicode Alphabetic: letters, letter numbers and the other-alphabetic
    # marks; Python's isalpha covers the letters.
    return ch.isalpha() or unicodedata.category(ch) == "Nl"


def is_class_constant(name):
    rest = name.lstrip("_")
    return any(is_alphabetic(c) for c in rest) and not any(c.islower() for c in rest)


CLASS_MSG = "Only functions may be private; a class must be public"
NAME_MSG = "Only functions may be private; this name must be public"


def check_keln02(src):
    found = []

    def judge_target(target, kind):
        if isinstance(target, (ast.Tuple, ast.List)):
            for elt in target.elts:
                judge_target(elt, kind)
        elif isinstance(target, ast.Name):
            name = target.id
            if not is_private(name):
                return
            if kind == "module" or is_class_constant(name):
                found.append(Finding(src.node_pos(target), "KELN02", NAME_MSG, name))

    def visit(body, kind):
        for stmt in body:
            if isinstance(stmt, ast.ClassDef) and is_private(stmt.name):
                found.append(Finding(src.def_name_pos(stmt), "KELN02", CLASS_MSG, stmt.name))
            if kind != "function":
                if isinstance(stmt, ast.Assign):
                    for t in stmt.targets:
                        judge_target(t, kind)
                elif isinstance(stmt, ast.AnnAssign):
                    judge_target(stmt.target, kind)
            if isinstance(stmt, FUNCS):
                visit(stmt.body, "function")
            elif isinstance(stmt, ast.ClassDef):
                visit(stmt.body, "class")
            else:
                for nested in nested_bodies(stmt):
                    visit(nested, kind)

    visit(src.tree.body, "module")
    return found


# KELN04 --------------------------------------------------------------------

EXEMPT_DECORATORS = {"property", "cached_property", "setter", "deleter", "fixture", "contextmanager",
                     "asynccontextmanager"}
_LISTS = {}
_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "python", "rules", "data")


def word_lists():
    if not _LISTS:
        with open(os.environ.get("KEL_APPROVED", os.path.join(_DATA, "approved_verbs.txt"))) as f:
            _LISTS["approved"] = [w for w in f.read().split("\n") if w]
        with open(os.environ.get("KEL_LEXICON", os.path.join(_DATA, "verb_lexicon.txt"))) as f:
            _LISTS["lexicon"] = {w for w in f.read().split("\n") if w}
    return _LISTS["approved"], _LISTS["lexicon"]


def decorator_name(expr):
    while isinstance(expr, ast.Call):
        expr = expr.func
    if isinstance(expr, ast.Attribute):
        return expr.attr
    if isinstance(expr, ast.Name):
        return expr.id
    return None


class ActionNameVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.in_fixture = False
        self.found = []

    def check(self, node):
        if self.in_fixture:
            return
        name = node.name
        if len(name) >= 2 and name.startswith("_") and name.endswith("_"):
            return
        if any(decorator_name(d) in EXEMPT_DECORATORS for d in node.decorator_list):
            return
        rest = name.lstrip("_")
        if not rest:
            return
        pieces = rest.split("_")
        word = pieces[0]
        if word == "async" and len(pieces) > 1:
            word = pieces[1]
        approved, lexicon = word_lists()
        if word in approved or word in lexicon or word in OPTIONS["verbs"]:
            return
        self.found.append(Finding(self.src.def_name_pos(node), "KELN04",
                                  "Function or method name must lead with an action verb", name))

    def visit_stmt(self, node):
        if isinstance(node, FUNCS):
            self.check(node)
            saved = self.in_fixture
            if any(decorator_name(d) == "fixture" for d in node.decorator_list):
                self.in_fixture = True
            self.walk_stmt(node)
            self.in_fixture = saved
        else:
            self.walk_stmt(node)


def check_keln04(src):
    visitor = ActionNameVisitor(src)
    visitor.visit_body(src.tree.body)
    return visitor.found


if __name__ == "__main__":
    main({"KELN01": check_keln01, "KELN02": check_keln02, "KELN04": check_keln04})
