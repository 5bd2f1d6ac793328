#include "python/rules/context.h"
#include "python/rules/util/ordering.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/parser.h"
#include "python/syntax/visitor.h"

namespace kel::rules {
namespace {

// One listed scope: its path and its definitions as "name" with a trailing
// "+" for each that holds definitions.
struct Listed {
    std::string path;
    std::vector<std::string> definitions;

    friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> list(const OrderedScopes& scopes) {
    std::vector<Listed> out;
    for (std::size_t k = 0; k < scopes.size(); ++k) {
        Listed scope{std::string(scopes.path(k)), {}};
        for (const OrderedDefinition& def : scopes.definitions(k)) {
            scope.definitions.push_back(std::string(def.name) + (def.holds_definitions ? "+" : ""));
        }
        out.push_back(std::move(scope));
    }
    return out;
}

// The scopes with fewer than two definitions are left out but still
// entered; function bodies are entered but never listed; other compound
// statements are never entered.
TEST(OrderedScopes, ListsOrderedScopesOfTwoDefinitionsOrMoreDepthFirst) {
    constexpr std::string_view source =
        "class Only:\n"
        "    def a(self):\n"
        "        class Inner:\n"
        "            def x(self): pass\n"
        "            def y(self): pass\n"
        "    def b(self): pass\n"
        "if True:\n"
        "    class Hidden:\n"
        "        def p(self): pass\n"
        "        def q(self): pass\n";
    const py::ParseResult parsed = py::parse_module(source);
    ASSERT_TRUE(parsed.ok());
    const py::WalkIndex walk(parsed.module);
    const OrderedScopes scopes(walk);
    const std::vector<Listed> expected = {
        {"Only", {"a+", "b"}},
        {"Only.a.Inner", {"x", "y"}},
    };
    EXPECT_EQ(list(scopes), expected);
}

TEST(OrderedScopes, OneListingServesEveryRuleOfACheck) {
    const std::string text = "def f(): pass\ndef g(): pass\n";
    const py::ParseResult parsed = py::parse_module(text);
    ASSERT_TRUE(parsed.ok());
    RuleContext context("m.py", text, parsed.module);
    const OrderedScopes& first = context.ordered_scopes();
    EXPECT_EQ(&context.ordered_scopes(), &first);
    EXPECT_EQ(list(first), (std::vector<Listed>{{"", {"f", "g"}}}));
}

} // namespace
} // namespace kel::rules
