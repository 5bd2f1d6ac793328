/*
 * Holds check_mock_library to the positions it must report in small Python test modules. The tests
 * follow the ways a mock gets into code: an import, a bare name that is loaded, and an attribute
 * of the `mock` module. The third way depends on the first, because such attributes count only
 * when the file also has an import that binds the plain name `mock`. Each table goes through
 * expect, which supplies the code, the message and a test module path.
 */
#include "python/rules/kelt01_mock_library.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELT01";
constexpr std::string_view kMessage = "Mock library must not be used, prefer an in-process fake";

// Rows list a label, a source and the expected positions. The order within a row's list is part of
// the expectation, as the evaluation order case below shows.
void expect(const std::vector<Case>& cases) {
    testing::expect_cases(check_mock_library, kCode, kMessage, cases, testing::kTestModulePath);
}

TEST(MockLibrary, ImportsAreReportedAtEachImportedName) {
    // The finding sits on the imported name, not on the statement: in `import os, mock` that is
    // column 12. Every name taken from a mock module is reported, even `call` or a star, but from
    // `unittest` only `mock` is. Leading dots are disregarded when a module name follows, so `from
    // .mock import fake_clock` is reported; `from . import mock` has no module name to compare and
    // is not.
    expect({
        {"plain import", "import mock\n", {{1, 8}}},
        {"only the mock name of several", "import os, mock\n", {{1, 12}}},
        {"dotted module", "import unittest.mock\n", {{1, 8}}},
        {"aliases change nothing", "import mock as m\nimport unittest.mock as um\n", {{1, 8}, {2, 8}}},
        {"blanks around the dots", "import unittest . mock\n", {{1, 8}}},
        {"names are compared whole", "import mockito, mock.extra, unittest, unittest.mocks\n", {}},
        {"every name from the module",
         "from unittest.mock import patch, MagicMock as MM\n",
         {{1, 27}, {1, 34}}},
        {"star import", "from mock import *\n", {{1, 18}}},
        {"parenthesised names across lines",
         "from mock import (\n    patch,\n    call,\n)\n",
         {{2, 5}, {3, 5}}},
        {"mock from unittest, aliased or not",
         "from unittest import TestCase, mock\nfrom unittest import mock as um\n",
         {{1, 32}, {2, 22}}},
        {"other names from unittest", "from unittest import TestCase, main\n", {}},
        {"relative import of a mock module", "from .mock import fake_clock\nfrom ..unittest import mock\n",
         {{1, 19}, {2, 24}}},
        {"relative import without a module", "from . import mock\nfrom .. import patch\n", {}},
        {"module spelled with blanks", "from unittest . mock import patch\n", {{1, 29}}},
        {"other modules", "from mockery import patch, Mock\nfrom unittest.case import mock\n", {}},
        {"imports inside functions and branches",
         "def test_clock():\n    if True:\n        import mock\n",
         {{3, 16}}},
    });
}

TEST(MockLibrary, MockNamesAreReportedWhereLoaded) {
    expect({
        {"import then use in a with item",
         "from unittest.mock import patch\n"
         "with patch(\"billing.clock.now\", return_value=NOON):\n"
         "    pass\n",
         {{1, 27}, {2, 6}}},
        {"constructed doubles", "gateway = MagicMock()\nmailer = Mock()\n", {{1, 11}, {2, 10}}},
        {"all nine names",
         "Mock, MagicMock, AsyncMock, NonCallableMock, NonCallableMagicMock\n"
         "PropertyMock, patch, mock_open, create_autospec\n",
         {{1, 1}, {1, 7}, {1, 18}, {1, 29}, {1, 46}, {2, 1}, {2, 15}, {2, 22}, {2, 33}}},
        {"names are matched with case", "mock()\nMOCK()\nmagicmock()\nPatch()\n", {}},
        {"patch.object once, at patch", "patch.object(target, \"attr\")\n", {{1, 1}}},
        {"decorator", "@patch(\"billing.clock.now\")\ndef test_charge(now):\n    pass\n", {{1, 2}}},
        {"assigned and deleted names",
         "Mock = object\nMock()\npatch += 1\ndel patch\nfor Mock in items:\n    pass\n(patch := 1)\n",
         {{2, 1}}},
        {"an attribute's own name is not a name", "client.patch(url)\nself.Mock = 1\n", {}},
        {"outer node before inner", "MagicMock(wraps=Mock)\n", {{1, 1}, {1, 17}}},
        {"imports and names in walk order",
         "Mock()\ndef f():\n    from unittest.mock import patch\n    return patch\nimport mock\n",
         {{1, 1}, {3, 31}, {4, 12}, {5, 8}}},
        {"a name written in compatibility characters", "\uFF2Dock()\n", {{1, 1}}},
        // Evaluation order, not source order: a value before its targets,
        // positional arguments before keywords, generators before the element.
        {"evaluation order",
         "Mock().x = patch\nf(x=Mock, *patch)\n[Mock for x in patch]\n",
         {{1, 12}, {1, 1}, {2, 12}, {2, 5}, {3, 16}, {3, 2}}},
        {"inside lambdas, defaults and f-strings",
         "f = lambda make=Mock: make\ndef helper(clock=patch):\n    return f\"{MagicMock()!r}\"\n",
         {{1, 17}, {2, 18}, {3, 15}}},
    });
}

TEST(MockLibrary, ModuleAttributesNeedAPlainMockBinding) {
    expect({
        {"import mock binds", "import mock\nmock.patch(\"x\")\n", {{1, 8}, {2, 1}}},
        {"decorator through the module",
         "import mock\n@mock.patch(\"x\")\ndef test_x(clock):\n    pass\n",
         {{1, 8}, {2, 2}}},
        {"patch.object through the module, once",
         "from unittest import mock\nmock.patch.object(a, \"b\")\n",
         {{1, 22}, {2, 1}}},
        {"unbound mock.patch", "mock.patch.object(a, \"b\")\nmock.Mock()\n", {}},
        {"a parameter named mock",
         "def test_route(mock):\n    mock.patch(url).mock(return_value=200)\n",
         {}},
        {"aliased import does not bind",
         "from unittest import mock as um\num.patch(\"x\")\nmock.patch(\"y\")\n",
         {{1, 22}}},
        {"aliased plain import does not bind", "import mock as m\nmock.Mock()\n", {{1, 8}}},
        {"dotted import does not bind",
         "import unittest.mock\nunittest.mock.patch(\"x\")\nmock.patch(\"y\")\n",
         {{1, 8}}},
        {"binding inside a function, below the use, counts for the file",
         "value = mock.MagicMock()\n\ndef test_x():\n    from unittest import mock\n",
         {{1, 9}, {4, 26}}},
        {"binding in a nested block of a method",
         "class TestX:\n    def test_y(self):\n        with ctx:\n            import mock\n"
         "other = mock.AsyncMock\n",
         {{4, 20}, {5, 9}}},
        {"module attributes that are not mock names",
         "import mock\nmock.call(1)\nmock.ANY\nmock.sentinel.token\n",
         {{1, 8}}},
        {"module attribute in store context",
         "import mock\nmock.patch = fake\n",
         {{1, 8}, {2, 1}}},
        {"attribute of a longer path", "import mock\nlib.mock.patch(\"x\")\n", {{1, 8}}},
    });
}

} // namespace
} // namespace kel::rules
