/*
 * Pins which imports KELN01 reports for using an alias and where. Each table pairs Python source
 * with findings made of line, column and the alias, and expect_cases adds the rule's code and
 * message. The cases go from single statements to accepted forms and then to imports nested in
 * other statements; the last test looks at the code and message directly.
 */
#include "python/rules/keln01_imports_aliases.h"

#include <gtest/gtest.h>

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;

constexpr std::string_view kCode = "KELN01";
constexpr std::string_view kMessage = "Import must not use an alias";

void expect_cases(const std::vector<Case>& cases) { testing::expect_cases(check_imports, kCode, kMessage, cases); }

TEST(Keln01, ReportsRenamingAliasesAtTheImportedName) {
    // The column is that of the imported name, while the detail is the alias: in `from decimal
    // import Decimal as D` the name starts at 21 and the detail is `D`.
    expect_cases({
        {"import numpy as np\n", {{1, 8, "np"}}},
        {"from decimal import Decimal as D\nfrom datetime import datetime as dt\n", {{1, 21, "D"}, {2, 22, "dt"}}},
        // Only the last component may be repeated.
        {"import xml.etree.ElementTree as ET\nimport os.path as os\n", {{1, 8, "ET"}, {2, 8, "os"}}},
        {"import a as b, c as c, d as e\n", {{1, 8, "b"}, {1, 24, "e"}}},
        {"from . import x as y\nfrom ..pkg import (a as b,\n    c as d)\n", {{1, 15, "y"}, {2, 20, "b"}, {3, 5, "d"}}},
    });
}

TEST(Keln01, AcceptsPlainImportsAndReExports) {
    // An alias that repeats the name's last component is accepted, so `os.path as path` passes.
    // Blanks around the dots and before `as` make no difference.
    expect_cases({
        {"from .models import User as User\nimport os.path as path\nfrom m import *\nimport numpy\n", {}},
        {"import  xml . etree  as  etree\n", {}},
    });
}

TEST(Keln01, JudgesImportsInEveryNestedStatementList) {
    expect_cases({
        {"def f():\n    import numpy as np\nif TYPE_CHECKING:\n    import pandas as pd\nelse:\n"
         "    import polars as pl\ntry:\n    import ujson as json\nexcept ImportError:\n"
         "    import simplejson as json\n",
         {{2, 12, "np"}, {4, 12, "pd"}, {6, 12, "pl"}, {8, 12, "json"}, {10, 12, "json"}}},
        {"class C:\n    import re as regex\n    def m(self):\n        with ctx:\n            for a in b:\n"
         "                while c:\n                    import x as y\n                else:\n"
         "                    import x2 as y2\n",
         {{2, 12, "regex"}, {7, 28, "y"}, {9, 28, "y2"}}},
        {"match v:\n    case 1:\n        import one as uno\ntry:\n    pass\nfinally:\n    import fin as f2\n",
         {{3, 16, "uno"}, {7, 12, "f2"}}},
    });
}

TEST(Keln01, FindingCarriesCodeAndMessage) {
    Violations found = testing::run(check_imports, "import numpy as np\n");
    // ASSERT stops the test here, since found[0] must not be read from an empty list.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, "KELN01");
    EXPECT_EQ(found[0].message, "Import must not use an alias");
}

} // namespace
} // namespace kel::rules
