"""Independent reference of the design rules KELD01, KELD02, KELD03, KELD06.

Usage: PYENV_VERSION=3.13.0 python3 reference_design.py CODE[,CODE] FILE... | -
"""

import ast

from reference_common import FUNCS, Finding, Walker, main, nested_bodies

# KELD01 --------------------------------------------------------------------


def is_object_base(base):
    if isinstance(base, ast.Name):
        return base.id == "object"
    if isinstance(base, ast.Attribute):
        return base.attr == "object"
    return False


def check_keld01(src):
    found = []

    def visit(body):
        for stmt in body:
            if isinstance(stmt, ast.ClassDef):
                if (not stmt.decorator_list and not stmt.keywords
                        and all(is_object_base(b) for b in stmt.bases)):
                    found.append(Finding(src.def_name_pos(stmt), "KELD01",
                                         "Class must extend a base or carry a decorator", stmt.name))
            for nested in nested_bodies(stmt):
                visit(nested)

    visit(src.tree.body)
    return found


# KELD02 --------------------------------------------------------------------


def is_dunder(name):
    return len(name) >= 2 and name.startswith("__") and name.endswith("__")


def is_private(name):
    return bool(name) and name[0] == "_" and not is_dunder(name)


def is_public_definition(stmt):
    if isinstance(stmt, ast.ClassDef):
        return True
    return isinstance(stmt, FUNCS) and not is_private(stmt.name)


def check_keld02(src):
    found = []

    def visit(body, ordered):
        if ordered:
            for i, stmt in enumerate(body):
                if isinstance(stmt, FUNCS) and is_private(stmt.name):
                    count = sum(1 for later in body[i + 1:] if is_public_definition(later))
                    if count >= 1:
                        s = "" if count == 1 else "s"
                        found.append(Finding(
                            src.def_name_pos(stmt), "KELD02",
                            "Private function must be placed below all public functions",
                            f"{stmt.name} is above {count} public definition{s}; move it below them"))
        for stmt in body:
            if isinstance(stmt, ast.ClassDef):
                visit(stmt.body, True)
            elif isinstance(stmt, FUNCS):
                visit(stmt.body, False)

    visit(src.tree.body, True)
    return found


# KELD03 --------------------------------------------------------------------


class ReferenceVisitor(Walker):
    def __init__(self, siblings):
        self.siblings = siblings
        self.refs = set()

    def visit_expr(self, node):
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load):
            if node.id in self.siblings:
                self.refs.add(node.id)
        elif isinstance(node, ast.Attribute):
            if isinstance(node.value, ast.Name) and node.value.id in ("self", "cls"):
                if node.attr in self.siblings:
                    self.refs.add(node.attr)
        self.walk_expr(node)


def function_references(func, siblings):
    visitor = ReferenceVisitor(siblings)
    for stmt in func.body:
        if isinstance(stmt, FUNCS + (ast.ClassDef,)):
            continue
        visitor.visit_stmt(stmt)
    return visitor.refs


def check_keld03(src):
    found = []

    def qualify(path, name):
        return name if not path else f"{path}.{name}"

    def visit(body, ordered, path):
        if ordered:
            defs = [s for s in body if isinstance(s, FUNCS + (ast.ClassDef,))]
            siblings = {d.name for d in defs}
            records = []
            for d in defs:
                is_class = isinstance(d, ast.ClassDef)
                refs = set() if is_class else function_references(d, siblings)
                records.append((d, is_class, is_private(d.name), refs))
            for i, (d, is_class, private, refs) in enumerate(records):
                if any(records[k][0].name == d.name for k in range(i)):
                    continue
                later = [r for r in records[i + 1:] if r[0].name != d.name and r[3]]
                if is_class and not private:
                    referrers = [r for r in later if d.name in r[3]]
                    if all(r[2] for r in referrers):
                        continue
                for r in later:
                    if d.name not in r[3]:
                        continue
                    if refs and r[0].name in refs:
                        continue
                    found.append(Finding(
                        src.def_name_pos(d), "KELD03",
                        "Definition must be placed below the definitions that reference it",
                        f"{qualify(path, d.name)}, referenced by {qualify(path, r[0].name)}"))
                    break
        for stmt in body:
            if isinstance(stmt, ast.ClassDef):
                visit(stmt.body, True, qualify(path, stmt.name))
            elif isinstance(stmt, FUNCS):
                visit(stmt.body, False, qualify(path, stmt.name))

    visit(src.tree.body, True, "")
    return found


# KELD06 --------------------------------------------------------------------


class FunctionReturnCollector:
    def __init__(self):
        self.current = []
        self.output = []

    def visit_stmt(self, stmt):
        if isinstance(stmt, FUNCS):
            outer = self.current
            self.current = []
            for s in stmt.body:
                self.visit_stmt(s)
            self.output.append(self.current)
            self.current = outer
            return
        if isinstance(stmt, ast.Return) and stmt.value is not None:
            self.current.append((stmt.value, stmt))
        for body in nested_bodies(stmt):
            for s in body:
                self.visit_stmt(s)


def dict_shape(value):
    if not isinstance(value, ast.Dict) or not value.keys:
        return None
    keys = []
    for k in value.keys:
        if not (isinstance(k, ast.Constant) and isinstance(k.value, str)):
            return None
        keys.append(k.value)
    return sorted(keys, key=lambda s: s.encode("utf-8", "surrogatepass"))


def check_keld06(src):
    collector = FunctionReturnCollector()
    for stmt in src.tree.body:
        collector.visit_stmt(stmt)
    found = []
    for returns in collector.output:
        dict_returns = []
        for value, stmt in returns:
            shape = dict_shape(value)
            if shape is not None:
                dict_returns.append((shape, stmt))
        if not dict_returns:
            continue
        n = len({tuple(shape) for shape, _ in dict_returns})
        for shape, stmt in dict_returns:
            text = "{" + ", ".join(shape) + "}"
            if n >= 2:
                text += f" - one of {n} return shapes; give each shape a class and tie them with a union alias"
            found.append(Finding(src.node_pos(stmt), "KELD06",
                                 "Function returning a record must use a class, not a dict", text))
    return found


if __name__ == "__main__":
    main({"KELD01": check_keld01, "KELD02": check_keld02, "KELD03": check_keld03, "KELD06": check_keld06})
