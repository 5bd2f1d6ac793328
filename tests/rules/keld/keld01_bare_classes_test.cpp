/*
 * Runs check_bare_classes over small Python sources held in tables and compares what it reports
 * with the findings listed beside each source. A row gives a label, the source, and the expected
 * findings as line, column and class name; an empty list means the source must pass. The tests
 * split into shapes that are reported, shapes that are accepted, and classes found below the top
 * level.
 */
#include "python/rules/keld01_bare_classes.h"

#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Case;
using testing::expect_cases;

constexpr std::string_view kCode = "KELD01";
constexpr std::string_view kMessage = "Class must extend a base or carry a decorator";

// Naming object adds nothing to a class, so it is reported whether object is missing, written
// once, written twice or reached through an attribute such as builtins.object. Type parameters and
// a hand-written __init__ do not count as a declared shape either.
TEST(BareClasses, FlagsClassesWithoutBaseDecoratorOrKeyword) {
    // Positions are 1-based and point at the name, not at the class keyword. In the last row five
    // letters and three spaces come before the name, which gives column 9, and the non-ASCII
    // letter on the line above must not shift it.
    expect_cases(check_bare_classes, kCode, kMessage,
              {
                  {"no parentheses", "class Plain:\n    pass\n", {{1, 7, "Plain"}}},
                  {"empty parentheses", "class Empty():\n    pass\n", {{1, 7, "Empty"}}},
                  {"object base", "class Old(object):\n    pass\n", {{1, 7, "Old"}}},
                  {"object through a module attribute", "class Via(builtins.object):\n    pass\n", {{1, 7, "Via"}}},
                  {"object twice", "class Twice(object, object):\n    pass\n", {{1, 7, "Twice"}}},
                  {"type parameters only", "class Box[T]:\n    item: T\n", {{1, 7, "Box"}}},
                  {"hand-written __init__ and exception-like name",
                   "class ParseError:\n"
                   "    def __init__(self, msg):\n"
                   "        self.msg = msg\n",
                   {{1, 7, "ParseError"}}},
                  {"position is the name, in characters",
                   "x = 'é'\nclass   Ärger:\n    pass\n", {{2, 9, "Ärger"}}},
              });
}

// One sign beyond object is enough to pass: a decorator, a keyword, an unpacked argument or
// another base. Child(object, flag=True) passes on its keyword although its one base is object,
// and module.objects passes because the attribute must be exactly object.
TEST(BareClasses, AcceptsClassesThatDeclareTheirShape) {
    expect_cases(check_bare_classes, kCode, kMessage,
              {
                  {"decorator", "@dataclass\nclass Point:\n    x: int\n", {}},
                  {"called decorator", "@dataclass(frozen=True)\nclass Point:\n    x: int\n", {}},
                  {"metaclass keyword", "class Registry(metaclass=Meta):\n    pass\n", {}},
                  {"other keyword", "class Child(object, flag=True):\n    pass\n", {}},
                  {"keyword unpacking", "class Child(**options):\n    pass\n", {}},
                  {"exception base", "class Failure(Exception):\n    pass\n", {}},
                  {"enum base", "class Color(enum.Enum):\n    RED = 1\n", {}},
                  {"generic alias base", "class Stack(Generic[T]):\n    pass\n", {}},
                  {"call base", "class Model(declarative_base()):\n    pass\n", {}},
                  {"starred bases", "class Mixed(*bases):\n    pass\n", {}},
                  {"object and another base", "class Both(object, Base):\n    pass\n", {}},
                  {"attribute named differently", "class Near(module.objects):\n    pass\n", {}},
              });
}

TEST(BareClasses, ReachesNestedClassesInSourceOrder) {
    expect_cases(check_bare_classes, kCode, kMessage,
              {
                  {"nested in a class, a function and a block",
                   "class Outer:\n"
                   "    class Inner:\n"
                   "        pass\n"
                   "def build():\n"
                   "    class Local:\n"
                   "        pass\n"
                   "    return Local\n"
                   "if TYPE_CHECKING:\n"
                   "    class Hint:\n"
                   "        pass\n"
                   "else:\n"
                   "    try:\n"
                   "        pass\n"
                   "    except E:\n"
                   "        class Fallback:\n"
                   "            pass\n",
                   {{1, 7, "Outer"}, {2, 11, "Inner"}, {5, 11, "Local"}, {9, 11, "Hint"}, {15, 15, "Fallback"}}},
                  {"a bare class inside a declared one",
                   "@dataclass\n"
                   "class Config:\n"
                   "    class Meta:\n"
                   "        pass\n",
                   {{3, 11, "Meta"}}},
              });
}

} // namespace
} // namespace kel::rules
