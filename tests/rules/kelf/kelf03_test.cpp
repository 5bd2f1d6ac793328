#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/kelf03_string_continuation.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Found;

constexpr std::string_view kMsg =
    "Triple-quoted string must not open with a backslash; use textwrap.dedent(...).strip()";

TEST(Kelf03, BackslashOpeners) {
    const std::pair<std::string, std::vector<Found>> cases[] = {
        {"logins = \"\"\"\\\nalice\nbob\n\"\"\"\n", {{1, 10}}},
        {"logins = '''\\\nalice\n'''\n", {{1, 10}}},
        {"query = r\"\"\"\\\nSELECT 1\n\"\"\"\n", {{1, 9}}},
        {"data = b\"\"\"\\\nraw\n\"\"\"\n", {{1, 8}}},
        {"data = Rb'''\\\nraw\n'''\n", {{1, 8}}},
        {"message = f\"\"\"\\\nHello {name}\n\"\"\"\n", {{1, 11}}},
        {"template = t\"\"\"\\\nHello {name}\n\"\"\"\n", {{1, 12}}},
        {"crlf = \"\"\"\\\r\ntext\r\n\"\"\"\r\n", {{1, 8}}},
        {"joined = (\"\"\"\\\none\n\"\"\" \"\"\"\\\ntwo\n\"\"\")\n", {{1, 11}, {3, 5}}},
        {"def f():\n    \xC3\xA9 = \"\"\"\\\n    x\n\"\"\"\n", {{2, 9}}},
        // The form that textwrap.dedent(...).strip() pairs with.
        {"text = \"\"\"\nalice\n\"\"\"\n", {}},
        {"text = \"\"\"\\ \nalice\n\"\"\"\n", {}},
        {"text = \"\"\"\\\\\nalice\n\"\"\"\n", {}},
        {"text = \"\"\"text\"\"\"\n", {}},
        {"text = \"\"\"\"\"\"\n", {}},
        {"text = \"\\\nx\"\n", {}},
        {"text = f\"\"\"{x}\\\n\"\"\"\n", {}},
        // The opener inside other text is not a literal's opening.
        {"text = \"a'''\\\nb\"\n", {}},
        {"# '''\\\nx = 1\n", {}},
        {"text = \"\"\"\"\\\nx\"\"\"\n", {}},
        {"\"\"\"\\\nx\n\"\"\"\n", {{1, 1}}},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(testing::findings(check_string_continuation, "KELF03", kMsg, source), expected) << source;
    }
}

// The opener is looked for in blocks of the text: it is found wherever it
// falls against their edges, in a short text and in a long one.
TEST(Kelf03, FindsTheOpenerAtAnyOffset) {
    for (std::size_t pad = 0; pad < 140; ++pad) {
        const std::string tail = pad % 2 == 0 ? "" : "# " + std::string(150, 'x') + "\n";
        const std::string source = "s =" + std::string(pad + 1, ' ') + "\"\"\"\\\nx\n\"\"\"\n" + tail;
        const std::vector<Found> expected = {{1, 5 + pad}};
        EXPECT_EQ(testing::findings(check_string_continuation, "KELF03", kMsg, source), expected) << source;
    }
}

} // namespace
} // namespace kel::rules
