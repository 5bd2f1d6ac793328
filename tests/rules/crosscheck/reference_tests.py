"""Independent reference of the test rules KELT01, KELT02, KELT03, KELT04.

Usage: PYENV_VERSION=3.13.0 python3 reference_tests.py CODE[,CODE] FILE... | -
"""

import ast

from reference_common import FUNCS, Finding, Walker, main

# KELT01 --------------------------------------------------------------------

MOCK_NAMES = {"Mock", "MagicMock", "AsyncMock", "NonCallableMock", "NonCallableMagicMock", "PropertyMock",
              "patch", "mock_open", "create_autospec"}
MOCK_MODULES = {"mock", "unittest.mock"}
KELT01_MSG = "Mock library must not be used, prefer an in-process fake"


def binds_mock(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            if any(a.name == "mock" and a.asname is None for a in node.names):
                return True
        elif isinstance(node, ast.ImportFrom):
            if node.module == "unittest" and any(a.name == "mock" and a.asname is None for a in node.names):
                return True
    return False


class MockLibraryVisitor(Walker):
    def __init__(self, src, binds):
        self.src = src
        self.binds = binds
        self.found = []

    def report(self, node):
        self.found.append(Finding(self.src.node_pos(node), "KELT01", KELT01_MSG))

    def visit_stmt(self, node):
        if isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name in MOCK_MODULES:
                    self.report(alias)
        elif isinstance(node, ast.ImportFrom) and node.module is not None:
            if node.module in MOCK_MODULES:
                for alias in node.names:
                    self.report(alias)
            elif node.module == "unittest":
                for alias in node.names:
                    if alias.name == "mock":
                        self.report(alias)
        self.walk_stmt(node)

    def visit_expr(self, node):
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load) and node.id in MOCK_NAMES:
            self.report(node)
        elif (isinstance(node, ast.Attribute) and self.binds and isinstance(node.value, ast.Name)
              and node.value.id == "mock" and node.attr in MOCK_NAMES):
            self.report(node.value)
        self.walk_expr(node)


def check_kelt01(src):
    visitor = MockLibraryVisitor(src, binds_mock(src.tree))
    visitor.visit_body(src.tree.body)
    return visitor.found


# KELT02 --------------------------------------------------------------------


def is_raises_call(call):
    func = call.func
    if isinstance(func, ast.Name):
        return func.id == "raises"
    if isinstance(func, ast.Attribute):
        return func.attr == "raises" and isinstance(func.value, ast.Name) and func.value.id == "pytest"
    return False


class RaisesMatchVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.found = []

    def visit_expr(self, node):
        if isinstance(node, ast.Call) and is_raises_call(node):
            for kw in node.keywords:
                if kw.arg == "match":
                    self.found.append(Finding(self.src.node_pos(kw), "KELT02",
                                              "pytest.raises must not use match=, assert the full error message"))
                    break
        self.walk_expr(node)


def check_kelt02(src):
    visitor = RaisesMatchVisitor(src)
    visitor.visit_body(src.tree.body)
    return visitor.found


# KELT03 --------------------------------------------------------------------


def is_test_name(name):
    return len(name) >= 4 and name.startswith("test")


class TestConditionalVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.in_test = False
        self.found = []
        self.elifs = set()

    def report(self, node):
        self.found.append(Finding(self.src.node_pos(node), "KELT03", "Test must not contain conditional logic"))

    def is_elif(self, node):
        line = self.src.line_bytes[node.lineno - 1]
        return line[node.col_offset:node.col_offset + 4] == b"elif"

    def visit_stmt(self, node):
        if isinstance(node, FUNCS):
            saved = self.in_test
            if is_test_name(node.name):
                self.in_test = True
            self.walk_stmt(node)
            self.in_test = saved
            return
        if isinstance(node, ast.If) and self.in_test and not self.is_elif(node):
            self.report(node)
        self.walk_stmt(node)

    def visit_expr(self, node):
        if isinstance(node, ast.IfExp) and self.in_test:
            self.report(node)
        self.walk_expr(node)


def check_kelt03(src):
    visitor = TestConditionalVisitor(src)
    visitor.visit_body(src.tree.body)
    return visitor.found


# KELT04 --------------------------------------------------------------------

ASSERT_NAMES = {"assert_called", "assert_called_once", "assert_called_with", "assert_called_once_with",
                "assert_any_call", "assert_has_calls", "assert_not_called"}


class MockAssertionVisitor(Walker):
    def __init__(self, src):
        self.src = src
        self.found = []

    def visit_expr(self, node):
        if isinstance(node, ast.Attribute) and node.attr in ASSERT_NAMES:
            self.found.append(Finding(self.src.attr_name_pos(node), "KELT04",
                                      "Test must assert observable behavior, not mock calls", node.attr))
        self.walk_expr(node)


def check_kelt04(src):
    visitor = MockAssertionVisitor(src)
    visitor.visit_body(src.tree.body)
    return visitor.found


if __name__ == "__main__":
    main({"KELT01": check_kelt01, "KELT02": check_kelt02, "KELT03": check_kelt03, "KELT04": check_kelt04})
