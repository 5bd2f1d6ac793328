#include "core/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

// One row: glob is compiled against base, then asked about absolute_path. Paths outside base, such
// as those under /q, can match a relative glob by file name alone.
struct MatchCase {
    const char* glob;
    const char* base;
    const char* absolute_path;
    bool expected;
};

TEST(PathPatternTest, MatchesNameOrAnchoredFullPath) {
    const MatchCase cases[] = {
        // Relative globs are anchored at the base directory.
        {"build/**", "/w", "/w/build/x/y.py", true},
        {"build/**", "/w", "/w/src/build/x.py", false},
        {"tests/**", "/w", "/w/tests/a/b.py", true},
        {"tests/**", "/w", "/w/src/tests.py", false},
        // A directory name alone matches a file of that name, not its contents.
        {"build", "/w", "/w/build/x.py", false},
        {"build", "/w", "/w/other/build", true},
        // Globs without "/" match the file name in every directory.
        {"conftest.py", "/w", "/w/a/b/conftest.py", true},
        {"*_pb2.py", "/w", "/elsewhere/x/y_pb2.py", true},
        // "*" and "?" cross "/".
        {"src/*.py", "/w", "/w/src/a/b.py", true},
        {"src?a.py", "/w", "/w/src/a.py", true},
        // "**" as a component matches zero or more directories.
        {"a/**/b.py", "/w", "/w/a/b.py", true},
        {"a/**/b.py", "/w", "/w/a/x/y/b.py", true},
        {"a/**/b.py", "/w", "/w/ab.py", false},
        {"**/x.py", "/w", "/w/deep/er/x.py", true},
        {"**", "/w", "/anything/at/all", true},
        {"a**b", "/w", "/w/a/x/b", true},
        // An alternative starts a component as the glob's start does.
        {"{**/a.py,b.py}", "/w", "/q/a.py", true},
        {"{b.py,**/a.py}", "/w", "/q/x/a.py", true},
        {"{b.py,**/a.py}", "/w", "/q/xa.py", false},
        {"src/{gen/**,c.py}", "/w", "/w/src/gen/x/y.py", true},
        {"src/{gen/**,c.py}", "/w", "/w/src/gen", false},
        // Classes, negated classes, ranges, alternatives, escapes.
        {"[ab].py", "/w", "/q/a.py", true},
        {"[ab].py", "/w", "/q/c.py", false},
        {"[!ab].py", "/w", "/q/c.py", true},
        {"[!ab].py", "/w", "/q/a.py", false},
        {"[]x].py", "/w", "/q/].py", true},
        {"[a-c]x", "/w", "/q/bx", true},
        {"[a-c]x", "/w", "/q/dx", false},
        {"[-a]x", "/w", "/q/-x", true},
        {"{foo,bar}.py", "/w", "/q/bar.py", true},
        {"{foo,bar}.py", "/w", "/q/baz.py", false},
        {"{a,{b,c}}.py", "/w", "/q/c.py", true},
        {"x,y.py", "/w", "/q/x,y.py", true},
        {"\\*.py", "/w", "/q/*.py", true},
        {"\\*.py", "/w", "/q/a.py", false},
        {"a.py", "/w", "/q/axpy", false},
        {"(a|b)+.py", "/w", "/q/(a|b)+.py", true},
        {"(a|b)+.py", "/w", "/q/a.py", false},
        // Case-sensitive; characters, not bytes.
        {"A.py", "/w", "/q/a.py", false},
        {"\xC3\xA9?.py", "/w", "/q/\xC3\xA9\xC3\xA9.py", true},
        {"[\xC3\xA9]", "/w", "/q/\xC3\xA9", true},
        // An absolute glob is its own full-path matcher.
        {"/abs/**", "/w", "/abs/x.py", true},
        {"/abs/**", "/w", "/w/abs/x.py", false},
        // The base directory is taken literally, metacharacters and all.
        {"src/*.py", "/w[1]", "/w[1]/src/a.py", true},
        {"src/*.py", "/w[1]", "/w1/src/a.py", false},
        {"src/*.py", "/w*", "/wx/src/a.py", false},
        {"build/**", "/", "/build/x.py", true},
    };
    for (const MatchCase& test : cases) {
        auto pattern = PathPattern::compile(test.glob, test.base);
        // ASSERT leaves the test on failure, so an error result is never dereferenced below.
        // EXPECT lets the remaining rows run.
        ASSERT_TRUE(pattern.has_value()) << test.glob << ": " << pattern.error().message();
        EXPECT_EQ(pattern->matches(test.absolute_path), test.expected)
            << "glob " << test.glob << " base " << test.base << " path " << test.absolute_path;
    }
}

struct DirectoryCase {
    const char* glob;
    const char* absolute_path;
    const char* name; // as the walk wrote it
    bool covered;
};

// What a glob excludes of a directory: the whole tree when it matches the
// directory's name or path, or when it ends in "/**" below it. A leading
// "./" changes nothing and a trailing "/" keeps files out of the match.
TEST(PathPatternTest, CoversDirectoriesByNamePathOrTree) {
    const DirectoryCase cases[] = {
        {".venv", "/w/.venv", ".venv", true},
        {".venv", "/w/a/.venv", ".venv", true},
        {".venv/", "/w/a/.venv", ".venv", true},
        {"./.venv", "/w/.venv", ".venv", true},
        {"tests", "/w/src/tests", "tests", true},
        {"tests", "/w/tests2", "tests2", false},
        // Only the name as written is tested by name: not ".", "..", nor the
        // names of directories above the walk.
        {"w", "/w", ".", false},
        {"w", "/w/x/..", "..", false},
        {"tests/unit", "/w/tests/unit", "unit", true},
        {"./tests/unit/", "/w/tests/unit", "unit", true},
        {"tests/unit", "/w/src/tests/unit", "unit", false},
        {"build/**", "/w/build", "build", true},
        {"./build/**", "/w/build/x", "x", true},
        {"build/**", "/w/src/build", "build", false},
        {"**/gen/**", "/w/a/gen", "gen", true},
        {"**", "/w", ".", true},
        {"build/*.py", "/w/build", "build", false},
        {"src/*.py", "/w/src", "src", false},
    };
    for (const DirectoryCase& c : cases) {
        auto pattern = PathPattern::compile(c.glob, "/w");
        ASSERT_TRUE(pattern.has_value()) << c.glob;
        EXPECT_EQ(pattern->covers_directory(c.absolute_path, c.name), c.covered)
            << c.glob << " on " << c.absolute_path;
    }
    // As file patterns: "./" is dropped, and a trailing "/" matches no file.
    EXPECT_TRUE(PathPattern::compile("./src/*.py", "/w")->matches("/w/src/a.py"));
    EXPECT_TRUE(PathPattern::compile("a.py", "/w")->matches("/w/a.py"));
    EXPECT_FALSE(PathPattern::compile("a.py/", "/w")->matches("/w/a.py"));
    EXPECT_EQ(PathPattern::compile("./src/", "/w")->glob(), "./src/");
}

TEST(PathPatternTest, RejectsMalformedGlobsWithQuotedContext) {
    // The message quotes the glob with backslashes, double quotes and tabs escaped, so a glob
    // ending in one backslash is shown with two. "src/[]" is unclosed because a "]" right after
    // "[" is a member, not the end.
    const std::pair<const char*, const char*> cases[] = {
        {"[abc", "invalid glob pattern \"[abc\": unclosed character class; missing ']'"},
        {"src/[]", "invalid glob pattern \"src/[]\": unclosed character class; missing ']'"},
        {"{a,b", "invalid glob pattern \"{a,b\": unclosed alternate group; missing '}'"},
        {"a}", "invalid glob pattern \"a}\": unopened alternate group; missing '{'"},
        {"abc\\", "invalid glob pattern \"abc\\\\\": dangling '\\'"},
        {"[z-a]", "invalid glob pattern \"[z-a]\": invalid range; 'z' > 'a'"},
        {"a\"b[", "invalid glob pattern \"a\\\"b[\": unclosed character class; missing ']'"},
        {"tab\t[", "invalid glob pattern \"tab\\t[\": unclosed character class; missing ']'"},
    };
    for (const auto& [glob, message] : cases) {
        auto pattern = PathPattern::compile(glob, "/w");
        ASSERT_FALSE(pattern.has_value()) << glob;
        EXPECT_EQ(pattern.error().message(), message);
    }
}

TEST(PathPatternTest, BaseDirectoryMetacharactersNeverBreakCompilation) {
    // Unescaped, "/w/[" would be an unclosed class and "/w/}" an unopened group, failing a valid
    // glob because of where it is used. "x.py" has no slash, so the file name is enough for the
    // match.
    for (const char* base : {"/w/[", "/w/{", "/w/}", "/w/\\", "/w/a,b", "/w/!x"}) {
        auto pattern = PathPattern::compile("x.py", base);
        ASSERT_TRUE(pattern.has_value()) << base;
        EXPECT_TRUE(pattern->matches(std::string(base) + "/x.py")) << base;
    }
}

TEST(AbsolutePathTest, JoinsAndNormalizesWithoutTheFileSystem) {
    // ".." is kept because, after a symbolic link, dropping it with the component before it could
    // name another file. "." components, doubled slashes and a trailing slash go. An empty path
    // stays empty, and a working directory that is empty or relative is not joined on: "x.py" in
    // "relative" stays "x.py".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a.py", "/w", "/w/a.py"},
        {"./a/./b.py", "/w", "/w/a/b.py"},
        {"a//b.py", "/w", "/w/a/b.py"},
        {"../x.py", "/w/s", "/w/s/../x.py"},
        {"/abs//./x.py", "/w", "/abs/x.py"},
        {"a/", "/w", "/w/a"},
        {".", "/w", "/w"},
        {"", "/w", ""},
        {"x.py", "", "x.py"},
        {"x.py", "relative", "x.py"},
    };
    for (const auto& [path, cwd, expected] : cases) {
        EXPECT_EQ(absolute_path_of(path, cwd), expected) << path << " in " << cwd;
    }
}

} // namespace
} // namespace kel
