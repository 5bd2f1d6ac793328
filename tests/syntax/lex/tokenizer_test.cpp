/*
 * Runs source texts through tokenize() and checks the tokens, the errors and the byte offsets that
 * come back. Most tests go through tables: check_cases() hands each source to lex(), which
 * tokenizes it and has describe() flatten tokens and errors into one string to compare. Tests
 * about offsets, token counts or error ranges call tokenize() directly, because the flattened
 * string shows no positions. Tokens hold offsets and not text, so the same source must be at hand
 * whenever a token is printed or compared.
 */
#include "python/syntax/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kel::py {
namespace {

// One token per word: operators and keywords by their spelling, every other
// token as KIND'text' (KIND alone when the text is empty), with line breaks
// and tabs escaped.
std::string describe(const TokenizeResult& result, std::string_view source) {
    std::string out;
    for (const Token& t : result.tokens) {
        if (!out.empty()) out += ' ';
        const std::string_view name = token_kind_name(t.kind);
        const std::string_view text = t.text(source);
        // Holds for operators and keywords, whose kind name is their spelling, so `;` prints as
        // `;` and `if` as `if`. An end marker has empty text, which differs from its name, so it
        // goes on to the branch below.
        if (text == name) {
            out += name;
            continue;
        }
        out += name;
        // Leaving out the quotes tells a line end that is in the text from one the tokenizer
        // supplied: "x\n" gives NEWLINE'\n' but "x" gives a bare NEWLINE.
        if (text.empty()) continue;
        out += '\'';
        // Quotes in the text are copied as they are, so the empty string literal '' prints as
        // STRING'''': two quotes from the source inside the two added here. Expected strings must
        // be written with that in mind.
        for (char c : text) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c == '\f') out += "\\f";
            else out += c;
        }
        out += '\'';
    }
    // Errors come after all tokens wherever they occurred, each with a leading space. A source
    // that fails before its first token therefore gives a string that starts with a space.
    for (const SyntaxError& e : result.errors) out += " ERROR(" + e.message + ")";
    return out;
}

// The same view goes to both calls because describe() cuts each token's text out of it by offset.
std::string lex(std::string_view source) { return describe(tokenize(source), source); }

// A source given as a plain literal ends at its first NUL, since the view is built from a char
// pointer. A case with a NUL inside needs an explicit length.
struct Case {
    const char* name;
    std::string_view source;
    const char* tokens;
};

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // EXPECT and not ASSERT, so one failing row does not hide the rows after it; the row's
        // name is the only clue to which one failed.
        EXPECT_EQ(lex(c.source), c.tokens) << c.name;
    }
}

// NEWLINE ends a logical line, while NL marks a line break that ends none: after a blank or
// comment-only line, or inside brackets. In "a\n\n  \nb\n" the break after `a` is NEWLINE and the
// next two are NL. A backslash join leaves no token at all. When the text stops without a line
// break, an empty NEWLINE or NL is still supplied, so the parser sees every line closed.
TEST(Tokenizer, LogicalAndPhysicalLines) {
    check_cases({
        {"empty text", "", "ENDMARKER"},
        {"final newline", "x = 1\n", "NAME'x' = NUMBER'1' NEWLINE'\\n' ENDMARKER"},
        {"no final newline", "x", "NAME'x' NEWLINE ENDMARKER"},
        {"crlf", "a\r\nb\r\n", "NAME'a' NEWLINE'\\r\\n' NAME'b' NEWLINE'\\r\\n' ENDMARKER"},
        {"lone cr", "a\rb", "NAME'a' NEWLINE'\\r' NAME'b' NEWLINE ENDMARKER"},
        {"blank lines", "a\n\n  \nb\n", "NAME'a' NEWLINE'\\n' NL'\\n' NL'\\n' NAME'b' NEWLINE'\\n' ENDMARKER"},
        {"whitespace-only last line", "x\n   ", "NAME'x' NEWLINE'\\n' NL ENDMARKER"},
        {"comment keeps trailing spaces", "x  # note  \n",
         "NAME'x' COMMENT'# note  ' NEWLINE'\\n' ENDMARKER"},
        {"comment-only line", "# c\nx\n", "COMMENT'# c' NL'\\n' NAME'x' NEWLINE'\\n' ENDMARKER"},
        {"comment at end of text", "x\n# c", "NAME'x' NEWLINE'\\n' COMMENT'# c' NL ENDMARKER"},
        {"comment ends at cr", "# a\r# b", "COMMENT'# a' NL'\\r' COMMENT'# b' NL ENDMARKER"},
        {"brackets join lines", "(a,\n b)\n", "( NAME'a' , NL'\\n' NAME'b' ) NEWLINE'\\n' ENDMARKER"},
        {"no indentation inside brackets", "f(\n    1)\n", "NAME'f' ( NL'\\n' NUMBER'1' ) NEWLINE'\\n' ENDMARKER"},
        {"comment inside brackets", "[1, # c\n]\n", "[ NUMBER'1' , COMMENT'# c' NL'\\n' ] NEWLINE'\\n' ENDMARKER"},
        {"backslash joins lines", "a = 1 + \\\n    2\n", "NAME'a' = NUMBER'1' + NUMBER'2' NEWLINE'\\n' ENDMARKER"},
        {"backslash before crlf", "a \\\r\nb", "NAME'a' NAME'b' NEWLINE ENDMARKER"},
        {"byte-order mark is skipped", "\xEF\xBB\xBFx\n", "NAME'x' NEWLINE'\\n' ENDMARKER"},
        {"form feed is whitespace", "\fx\f=\f1\n", "NAME'x' = NUMBER'1' NEWLINE'\\n' ENDMARKER"},
        {"semicolons", "a; b\n", "NAME'a' ; NAME'b' NEWLINE'\\n' ENDMARKER"},
    });
}

// Indentation is compared under two measures of a tab, and they must agree. After "\ta" a line
// with eight spaces reaches the same column 8, but it would not match if tabs were narrower, so it
// is an error and not a sibling line. Blank and comment lines take no part: `# c` at column 0 and
// `# d` at column 6 cause neither DEDENT nor INDENT. Each level still open at the end of the text
// gets its own DEDENT.
TEST(Tokenizer, Indentation) {
    check_cases({
        {"indent and dedent", "if x:\n    y\nz\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'    ' NAME'y' NEWLINE'\\n' DEDENT NAME'z' NEWLINE'\\n' ENDMARKER"},
        {"dedents at end of text", "if x:\n  if y:\n    z",
         "if NAME'x' : NEWLINE'\\n' INDENT'  ' if NAME'y' : NEWLINE'\\n' INDENT'    ' NAME'z' NEWLINE DEDENT DEDENT "
         "ENDMARKER"},
        {"blank and comment lines keep the level", "if x:\n  a\n\n# c\n      # d\n  b\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'  ' NAME'a' NEWLINE'\\n' NL'\\n' COMMENT'# c' NL'\\n' COMMENT'# d' "
         "NL'\\n' NAME'b' NEWLINE'\\n' DEDENT ENDMARKER"},
        {"tab reaches column 8", "if x:\n\ta\n        b\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'\\t' NAME'a' NEWLINE'\\n' ERROR(inconsistent use of tabs and spaces in indentation)"},
        {"tabs consistently", "if x:\n\ta\n\tb\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'\\t' NAME'a' NEWLINE'\\n' NAME'b' NEWLINE'\\n' DEDENT ENDMARKER"},
        {"form feed resets the column", "if x:\n  a\n\f  b\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'  ' NAME'a' NEWLINE'\\n' NAME'b' NEWLINE'\\n' DEDENT ENDMARKER"},
        {"indentation of a continued line is its first line's", "if x:\n  a\n  \\\n        b\n",
         "if NAME'x' : NEWLINE'\\n' INDENT'  ' NAME'a' NEWLINE'\\n' NAME'b' NEWLINE'\\n' DEDENT ENDMARKER"},
    });
    // Dedent tokens sit empty at the first character of the dedenting line.
    const std::string_view source = "if x:\n    y\nz\n";
    const TokenizeResult result = tokenize(source);
    ASSERT_TRUE(result.errors.empty());
    // Counted by hand: if, x, :, NEWLINE, INDENT, y and NEWLINE are tokens 0 to 6, so the DEDENT
    // is 7. Both lines before `z` are six bytes long, which puts it at offset 12. A change to the
    // source above changes both numbers.
    const Token& dedent = result.tokens[7];
    ASSERT_EQ(dedent.kind, TokenKind::Dedent);
    EXPECT_EQ(dedent.start, 12u);
    EXPECT_EQ(dedent.end, 12u);
    EXPECT_EQ(result.tokens.back().start, source.size());
}

TEST(Tokenizer, EndOfTextTokensAreEmptyAtTheEnd) {
    const std::string_view source = "if x:\n  y";
    const TokenizeResult result = tokenize(source);
    ASSERT_TRUE(result.errors.empty());
    const std::size_t n = result.tokens.size();
    ASSERT_GE(n, 3u);
    // The last three tokens are NEWLINE, DEDENT and ENDMARKER, all supplied by the tokenizer and
    // all at offset 9. The check that n is at least 3 must come first, because n - 3 is unsigned
    // and would wrap round.
    for (std::size_t i = n - 3; i < n; ++i) {
        EXPECT_EQ(result.tokens[i].start, source.size());
        EXPECT_EQ(result.tokens[i].end, source.size());
    }
}

// Words such as `match` and `type` come out as plain names, so telling their keyword use apart is
// left to whoever reads the tokens. Likewise `rb` or `f` is a string prefix only when a quote
// follows directly; here a space or the end of the text follows, and they are names.
TEST(Tokenizer, NamesAndKeywords) {
    check_cases({
        {"hard keywords", "if not x or y and z is None: pass",
         "if not NAME'x' or NAME'y' and NAME'z' is None : pass NEWLINE ENDMARKER"},
        {"soft keywords are names", "match case type _ print",
         "NAME'match' NAME'case' NAME'type' NAME'_' NAME'print' NEWLINE ENDMARKER"},
        {"keyword prefixes are names", "iff classy True_ async_ await",
         "NAME'iff' NAME'classy' NAME'True_' NAME'async_' await NEWLINE ENDMARKER"},
        {"non-ascii identifiers", "\xC3\xA9t\xC3\xA9 = x\xC2\xB7y", "NAME'\xC3\xA9t\xC3\xA9' = NAME'x\xC2\xB7y' NEWLINE ENDMARKER"},
        {"letters that look like prefixes", "rb bu f u", "NAME'rb' NAME'bu' NAME'f' NAME'u' NEWLINE ENDMARKER"},
    });
    const char* keywords[] = {"False", "None",   "True",  "and",   "as",     "assert", "async", "await",
                              "break", "class",  "continue", "def", "del",   "elif",   "else",  "except",
                              "finally", "for",  "from",  "global", "if",    "import", "in",    "is",
                              "lambda", "nonlocal", "not", "or",   "pass",   "raise",  "return", "try",
                              "while", "with",   "yield"};
    for (const char* k : keywords) {
        const TokenizeResult r = tokenize(k);
        ASSERT_FALSE(r.tokens.empty());
        EXPECT_EQ(token_kind_name(r.tokens[0].kind), k);
    }
}

// Keywords are looked up by their first eight bytes: the bytes after a word
// (or the end of the text right after it) must not change its kind, and
// words one letter away from a keyword are names, as are longer names
// that start with a keyword (eight more bytes leave the lookup word of a
// name the keyword's own).
TEST(Tokenizer, KeywordsAreExactWords) {
    const std::vector<std::string> keywords = {
        "False", "None",     "True", "and",  "as",   "assert", "async",  "await",  "break",
        "class", "continue", "def",  "del",  "elif", "else",   "except", "finally", "for",
        "from",  "global",   "if",   "import", "in", "is",     "lambda", "nonlocal", "not",
        "or",    "pass",     "raise", "return", "try", "while", "with",  "yield"};
    // Copies the kind name into a string so that the result does not depend on the local
    // tokenize() result, and gives "nothing" for an empty token list so that such a case fails the
    // comparison and does not index past the end.
    auto first_kind = [](const std::string& source) {
        const TokenizeResult r = tokenize(source);
        return r.tokens.empty() ? std::string("nothing") : std::string(token_kind_name(r.tokens[0].kind));
    };
    for (const std::string& k : keywords) {
        // The suffixes put different bytes right behind the word: none at all, a space and a
        // letter, an operator, a line break, and sixteen spaces, enough to fill a whole eight-byte
        // read even after a two-letter word.
        for (const char* after : {"", " x", "(", ":\n", "                "}) {
            EXPECT_EQ(first_kind(k + after), k) << k << '+' << after;
        }
        std::string changed = k;
        // Moves the last letter one on, as in `yield` to `yiele`, wrapping z to a so that the word
        // stays all letters and still lexes as one name.
        changed.back() = static_cast<char>(changed.back() == 'z' ? 'a' : changed.back() + 1);
        std::string other_case = k;
        // Flipping bit 0x20 swaps the case of an ASCII letter: `None` becomes `none` and `and`
        // becomes `And`, both of which must be names.
        other_case[0] = static_cast<char>(other_case[0] ^ 0x20);
        // The two longest forms matter most for eight-letter keywords: `continue_2345678` and
        // `continuecontinue` both have exactly `continue` as their first eight bytes, so only the
        // length tells them from the keyword. None of these variants may itself be a keyword,
        // which has to be checked again when one is added to the list.
        for (const std::string& near :
             {k.substr(0, k.size() - 1), k + "s", "_" + k, changed, other_case, k + "_2345678", k + k}) {
            for (const char* after : {"", " = 1"}) {
                EXPECT_EQ(first_kind(near + after), "NAME") << near << '+' << after;
            }
        }
    }
}

TEST(Tokenizer, LongNames) {
    // Names are scanned sixteen bytes at a time; every length around the
    // block size must come out whole, at the end of the text or not.
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string name(length, 'n');
        // Here the name starts at offset 0 and is followed by more text. The next check starts it
        // at offset 2 and ends it with the text, where a full sixteen-byte read may not be
        // possible.
        EXPECT_EQ(lex(name + "=1"), "NAME'" + name + "' = NUMBER'1' NEWLINE ENDMARKER") << length;
        EXPECT_EQ(lex("x." + name), "NAME'x' . NAME'" + name + "' NEWLINE ENDMARKER") << length;
    }
    // In the non-ASCII case the sixteen letters fill one block exactly, so the two-byte character
    // starts on the block's edge and the name must go on past it. In `abc'd'` three letters are
    // too many for a prefix, so the quote starts a separate string.
    check_cases({
        {"digits and underscores inside", "_a1_B2_c3_D4_e5_F6_g7_", "NAME'_a1_B2_c3_D4_e5_F6_g7_' NEWLINE ENDMARKER"},
        {"non-ascii after sixteen ascii bytes", "abcdefghijklmnop\xC3\xA9 = 1",
         "NAME'abcdefghijklmnop\xC3\xA9' = NUMBER'1' NEWLINE ENDMARKER"},
        {"string prefix after a name", "x rb'a'", "NAME'x' STRING'rb'a'' NEWLINE ENDMARKER"},
        {"three letters before a quote are a name", "abc'd'", "NAME'abc' STRING''d'' NEWLINE ENDMARKER"},
    });
}

TEST(Tokenizer, DenseSourcesOutgrowTheFirstReservation) {
    // A token per one or two bytes is denser than the list is first
    // reserved for, so it grows many times over, with tokens written both by
    // the main loop (names, operators) and by the string and number steps;
    // every token must survive the moves, and the tokens before an error
    // are kept.
    const struct {
        std::string_view unit;
        std::string_view tokens;
    } units[] = {{"a;", "NAME'a' ; "}, {"1,", "NUMBER'1' , "}, {"'',", "STRING'''' , "}, {"(", "( "}};
    for (const auto& u : units) {
        std::string line;
        std::string expected;
        for (int k = 0; k < 150; ++k) {
            line += u.unit;
            expected += u.tokens;
        }
        // The opening brackets have to be closed on the same line, or the line break would be an
        // NL and the depth would grow from line to line. 150 levels stay below the 199 that
        // another test shows to be accepted.
        if (u.unit == "(") {
            line += std::string(150, ')');
            for (int k = 0; k < 150; ++k) expected += ") ";
        }
        std::string source;
        std::string all;
        for (int k = 0; k < 100; ++k) {
            source += line + "\n";
            all += expected + "NEWLINE'\\n' ";
        }
        // For "a;" this makes 300 tokens and a NEWLINE on each of 100 lines, plus the end marker:
        // 30,101 tokens in 30,100 bytes.
        EXPECT_EQ(lex(source), all + "ENDMARKER") << u.unit;
    }
    std::string broken;
    for (int k = 0; k < 5000; ++k) broken += "a;";
    broken += "$";
    const TokenizeResult result = tokenize(broken);
    ASSERT_EQ(result.errors.size(), 1u);
    // 5000 repeats of "a;" are 10,000 one-byte tokens at offsets 0 to 9999. The `$` at offset
    // 10,000 gives an error and no token, and no NEWLINE or ENDMARKER is added after an error.
    ASSERT_EQ(result.tokens.size(), 10000u);
    EXPECT_EQ(result.tokens.back().kind, TokenKind::Semi);
    EXPECT_EQ(result.tokens.back().start, 9999u);
}

TEST(Tokenizer, Operators) {
    const char* spellings[] = {"(",  ")",  "[",   "]",   "{",   "}",  ":",  ",",  ";",  "+",  "-",  "*",  "/",
                               "|",  "&",  "<",   ">",   "=",   ".",  "%",  "==", "!=", "<=", ">=", "~",  "^",
                               "<<", ">>", "**",  "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=",
                               "**=", "//", "//=", "@",  "@=",  "->", "...", ":=", "!"};
    for (const char* op : spellings) {
        // Wrapped in brackets so that closing ones are matched.
        const std::string source = std::string("(") + op + ")";
        const std::string_view s = op;
        // A bracket between the outer pair would leave the source unbalanced, as in `(()`, and end
        // in an error. The "brackets" case below covers all six.
        if (s == "(" || s == ")" || s == "[" || s == "]" || s == "{" || s == "}") continue;
        const TokenizeResult r = tokenize(source);
        ASSERT_TRUE(r.errors.empty()) << op;
        ASSERT_GE(r.tokens.size(), 3u);
        // Kind name and spelling must be the same for each operator, since describe() relies on it
        // to print operators bare.
        EXPECT_EQ(token_kind_name(r.tokens[1].kind), op);
        EXPECT_EQ(r.tokens[1].text(source), op);
    }
    check_cases({
        {"brackets", "([{}])", "( [ { } ] ) NEWLINE ENDMARKER"},
        {"longest match", "a**=b//c->d...e", "NAME'a' **= NAME'b' // NAME'c' -> NAME'd' ... NAME'e' NEWLINE ENDMARKER"},
        {"two dots are two tokens", "..", ". . NEWLINE ENDMARKER"},
    });
}

// Leading zeros are fine when the value is zero (`00`, `0_0`) or when the number turns out to be a
// float or imaginary (`09.5`, `09e1`, `09j`), so the scanner can only judge them once it has seen
// the whole number. `012` is among the error cases.
TEST(Tokenizer, Numbers) {
    const char* valid[] = {"0",       "00",      "0_0",    "7",        "1_000",   "0x_1f",   "0XFF",   "0o17",
                           "0O_7",    "0b1_0",   "0B1",    "1.",       "1.5",     ".5",      "1e5",    "1E+5",
                           "1.5e-3",  "1_0.0_1e1_0", "0e0", "09.5",    "09e1",    "09j",     "00_0",   "1j",
                           "1.5J",    "1e5j",    "0.",     "0j",       "1_000j",  "1.e5"};
    for (const char* number : valid) {
        const TokenizeResult r = tokenize(number);
        // The streamed part is evaluated only when the assertion fails, so errors[0] is never read
        // from an empty list.
        ASSERT_TRUE(r.errors.empty()) << number << ": " << r.errors[0].message;
        ASSERT_GE(r.tokens.size(), 1u);
        EXPECT_EQ(r.tokens[0].kind, TokenKind::Number) << number;
        EXPECT_EQ(r.tokens[0].text(number), number);
    }
    // A number may run straight into a keyword but takes the longest valid literal first: in
    // `0x1for` the `f` is a hex digit, which leaves `or` and not `for`.
    check_cases({
        {"keyword right after a number", "1if x else 2", "NUMBER'1' if NAME'x' else NUMBER'2' NEWLINE ENDMARKER"},
        {"hex digits then a keyword", "0x1for", "NUMBER'0x1f' or NEWLINE ENDMARKER"},
        {"attribute of a float", "1.0.real", "NUMBER'1.0' . NAME'real' NEWLINE ENDMARKER"},
        {"integers against operators and brackets", "a[0]+10*(7),9;0\n",
         "NAME'a' [ NUMBER'0' ] + NUMBER'10' * ( NUMBER'7' ) , NUMBER'9' ; NUMBER'0' NEWLINE'\\n' ENDMARKER"},
        {"integer at the end of the text", "x=12", "NAME'x' = NUMBER'12' NEWLINE ENDMARKER"},
    });
}

// A triple-quoted string closes at the first three quotes in a row, so after `"""a` five quotes
// give the end of that string and then an empty one. In a raw string a backslash still keeps the
// next quote from closing it, though both characters stay in the text.
TEST(Tokenizer, Strings) {
    check_cases({
        {"quotes", "'a' \"b\" '' \"\"", "STRING''a'' STRING'\"b\"' STRING'''' STRING'\"\"' NEWLINE ENDMARKER"},
        {"prefixes in any case", "r'a' U'b' B'c' Rb'd' bR'e'",
         "STRING'r'a'' STRING'U'b'' STRING'B'c'' STRING'Rb'd'' STRING'bR'e'' NEWLINE ENDMARKER"},
        {"escaped quotes", R"('a\'b' "c\"d" r'\'')", R"(STRING''a\'b'' STRING'"c\"d"' STRING'r'\''' NEWLINE ENDMARKER)"},
        {"triple quotes span lines", "'''a\n'b'\n''' x", "STRING''''a\\n'b'\\n'''' NAME'x' NEWLINE ENDMARKER"},
        {"four closing quotes", "\"\"\"a\"\"\"\"\"", "STRING'\"\"\"a\"\"\"' STRING'\"\"' NEWLINE ENDMARKER"},
        {"backslash newline inside a string", "'a\\\nb'", "STRING''a\\\\nb'' NEWLINE ENDMARKER"},
        {"empty triple quotes", "''''''", "STRING'''''''' NEWLINE ENDMARKER"},
    });
}

// Literal text is split wherever the source and its meaning differ: for `a{{b` one piece ends
// after the first brace and the next starts after the second, so no token covers the doubled
// brace. What a character means depends on where it stands: a `:` at the field's own level starts
// a format specifier, even in `:=`, but within brackets or a nested dict it is an ordinary colon.
// Inside a specifier `{{` opens two fields and is no escape.
TEST(Tokenizer, FormattedStrings) {
    check_cases({
        {"fields, conversion, nested format specifier and brace escapes", "f\"a{{b}}c{x!r:>{w}} d\"",
         "FSTRING_START'f\"' FSTRING_MIDDLE'a{' FSTRING_MIDDLE'b}' FSTRING_MIDDLE'c' { NAME'x' ! NAME'r' : "
         "FSTRING_MIDDLE'>' { NAME'w' } } FSTRING_MIDDLE' d' FSTRING_END'\"' NEWLINE ENDMARKER"},
        {"debug specifier", "f'{x=}'", "FSTRING_START'f'' { NAME'x' = } FSTRING_END''' NEWLINE ENDMARKER"},
        {"not-equal is no conversion", "f'{x!=y}'",
         "FSTRING_START'f'' { NAME'x' != NAME'y' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"same quotes nested", "f\"{\"a\" + f\"{b}\"}\"",
         "FSTRING_START'f\"' { STRING'\"a\"' + FSTRING_START'f\"' { NAME'b' } FSTRING_END'\"' } FSTRING_END'\"' NEWLINE "
         "ENDMARKER"},
        {"colon inside brackets starts no format specifier", "f'{x[1:2]}{(lambda: 1)()}'",
         "FSTRING_START'f'' { NAME'x' [ NUMBER'1' : NUMBER'2' ] } { ( lambda : NUMBER'1' ) ( ) } FSTRING_END''' "
         "NEWLINE ENDMARKER"},
        {"walrus-looking format specifier", "f'{x:=5}'", "FSTRING_START'f'' { NAME'x' : FSTRING_MIDDLE'=5' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"dict inside a field", "f'{ {1: 2}[1] }'",
         "FSTRING_START'f'' { { NUMBER'1' : NUMBER'2' } [ NUMBER'1' ] } FSTRING_END''' NEWLINE ENDMARKER"},
        {"doubled braces in a format specifier open fields", "f'{x:{{a}}b}'",
         "FSTRING_START'f'' { NAME'x' : { { NAME'a' } } FSTRING_MIDDLE'b' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"named escape keeps its braces", "f'\\N{EM DASH} {x}'",
         "FSTRING_START'f'' FSTRING_MIDDLE'\\N{EM DASH}' FSTRING_MIDDLE' ' { NAME'x' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"raw: \\N does not escape", "rf'\\N{x}'",
         "FSTRING_START'rf'' FSTRING_MIDDLE'\\N' { NAME'x' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"multi-line with comment in a field", "f'''a\n{x # c\n}'''",
         "FSTRING_START'f'''' FSTRING_MIDDLE'a\\n' { NAME'x' COMMENT'# c' NL'\\n' } FSTRING_END''''' NEWLINE ENDMARKER"},
        {"line break inside a field", "f'{x\n}'", "FSTRING_START'f'' { NAME'x' NL'\\n' } FSTRING_END''' NEWLINE ENDMARKER"},
        {"template string", "t'a{b}'", "TSTRING_START't'' TSTRING_MIDDLE'a' { NAME'b' } TSTRING_END''' NEWLINE ENDMARKER"},
        {"raw template string", "Rt'{b}'", "TSTRING_START'Rt'' { NAME'b' } TSTRING_END''' NEWLINE ENDMARKER"},
        {"quotes of the other kind are literal text", "f\"'{x}'\"",
         "FSTRING_START'f\"' FSTRING_MIDDLE''' { NAME'x' } FSTRING_MIDDLE''' FSTRING_END'\"' NEWLINE ENDMARKER"},
    });
}

// Unlike Case it holds one bare message, compared in full, so any change to the wording must be
// repeated here.
struct ErrorCase {
    const char* name;
    std::string_view source;
    const char* message;
};

TEST(Tokenizer, Errors) {
    // Positions in escape errors count source characters after the opening quote, not decoded
    // ones: in '\n\t\x1' the two good escapes take 0 to 3, so the bad one is at 4-6. They start
    // again for each literal, which is why the third string of a line reports 0-1. The NUL case
    // passes its length of 6 because a view made from the literal alone would stop before the NUL.
    const std::vector<ErrorCase> cases = {
        {"nul byte", std::string_view("x = 1\0", 6), "source code string cannot contain null bytes"},
        {"unterminated string", "x = 'abc\n", "unterminated string literal (detected at line 1)"},
        {"unterminated triple-quoted string", "x = '''abc\n\n", "unterminated triple-quoted string literal (detected at line 2)"},
        {"unterminated f-string", "f'abc", "unterminated f-string literal (detected at line 1)"},
        {"unterminated triple-quoted f-string", "f'''a\nb", "unterminated triple-quoted f-string literal (detected at line 2)"},
        {"unterminated t-string", "t'abc", "unterminated t-string literal (detected at line 1)"},
        {"field missing its brace", "f\"{x\"", "f-string: expecting '}'"},
        {"single closing brace", "f'a}'", "f-string: single '}' is not allowed"},
        {"fields nested too deeply", "f'{a:{b:{c:{d}}}}'", "f-string: expressions nested too deeply"},
        // A line break ends a format specifier (the parser then wants the
        // `}`), except after a field nested in it.
        {"line break after a field in a format specifier", "f'{x:{y}\n}'",
         "unterminated f-string literal (detected at line 1)"},
        {"invalid character", "x = \xE2\x82\xAC", "invalid character '\xE2\x82\xAC' (U+20AC)"},
        {"invalid character inside a name", "x\xE2\x82\xAC = 1", "invalid character '\xE2\x82\xAC' (U+20AC)"},
        {"non-printable character", "a\xC2\xA0" "b", "invalid non-printable character U+00A0"},
        {"control character", "x\x01", "invalid non-printable character U+0001"},
        {"dollar", "x = $", "invalid syntax"},
        {"invalid utf-8", "x = \xFF", "invalid UTF-8 in identifier"},
        {"truncated utf-8", "x = \xE2\x82", "invalid UTF-8 in identifier"},
        {"stray backslash", "x = 1 \\ y", "unexpected character after line continuation character"},
        {"backslash at end", "x = 1 \\", "unexpected EOF while parsing"},
        {"backslash then end", "x = 1 \\\n", "unexpected EOF while parsing"},
        {"unmatched closing", "x = )", "unmatched ')'"},
        {"mismatched closing", "x = (]", "closing parenthesis ']' does not match opening parenthesis '('"},
        {"mismatched closing on another line", "(\n]", "closing parenthesis ']' does not match opening parenthesis '(' on line 1"},
        {"never closed", "x = [1,\n", "'[' was never closed"},
        {"field never closed", "f'{x", "'{' was never closed"},
        {"mismatched bracket closes a field", "f'{x)}'", "f-string: unmatched ')'"},
        {"inconsistent tabs", "if 1:\n        x\n\ty\n", "inconsistent use of tabs and spaces in indentation"},
        {"unindent mismatch", "if 1:\n    x\n  y\n", "unindent does not match any outer indentation level"},
        // A backslash in column 0 does not fix the indentation; the next one does.
        {"unindent after two backslashes", "if 1:\n    x\n\\\n  \\\n    y\n",
         "unindent does not match any outer indentation level"},
        // The column of the backslash is both measures of the indentation.
        {"tab before a backslash", "if 1:\n\tx\n\t\\\n        y\n", "inconsistent use of tabs and spaces in indentation"},
        {"trailing underscore", "1_", "invalid decimal literal"},
        {"double underscore", "1__0", "invalid decimal literal"},
        {"letter after a number", "1a", "invalid decimal literal"},
        {"empty exponent", "1e", "invalid decimal literal"},
        {"signed empty exponent", "1.2e+", "invalid decimal literal"},
        {"empty hex", "0x", "invalid hexadecimal literal"},
        {"bad hex digit", "0xg", "invalid hexadecimal literal"},
        {"hex trailing underscore", "0x1_", "invalid hexadecimal literal"},
        {"empty octal", "0o", "invalid octal literal"},
        {"octal digit", "0o8", "invalid digit '8' in octal literal"},
        {"binary digit", "0b102", "invalid digit '2' in binary literal"},
        {"leading zeros", "012", "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers"},
        {"imaginary followed by a digit", "1.2j3", "invalid imaginary literal"},
        {"bad escape", "'\\x1'", "(unicode error) 'unicodeescape' codec can't decode bytes in position 0-2: truncated \\xXX escape"},
        {"unknown character name", "'\\N{NO SUCH NAME}'",
         "(unicode error) 'unicodeescape' codec can't decode bytes in position 0-15: unknown Unicode character name"},
        {"bad escape in an f-string", "f'\\u12{x}'",
         "(unicode error) 'unicodeescape' codec can't decode bytes in position 0-3: truncated \\uXXXX escape"},
        {"bad escape in bytes", "b'\\x'", "(value error) invalid \\x escape at position 0"},
        {"bad escape after other escapes", R"('\n\t\x1')",
         R"((unicode error) 'unicodeescape' codec can't decode bytes in position 4-6: truncated \xXX escape)"},
        {"bad escape after an escaped backslash", R"('''\\\u12''')",
         R"((unicode error) 'unicodeescape' codec can't decode bytes in position 2-5: truncated \uXXXX escape)"},
        {"malformed named escape after good ones", R"(x = '\q' "\N{DIGIT ONE}" '\N')",
         R"((unicode error) 'unicodeescape' codec can't decode bytes in position 0-1: malformed \N character escape)"},
        {"non-ascii bytes", "b'\xC3\xA9'", "bytes can only contain ASCII literal characters"},
        {"non-ascii raw bytes after a backslash", "Rb'\\\xC3\xA9'", "bytes can only contain ASCII literal characters"},
        {"non-ascii on a later line of bytes", "x = b'''ab\ncd\xC3\xA9'''", "bytes can only contain ASCII literal characters"},
    };
    for (const ErrorCase& c : cases) {
        const TokenizeResult r = tokenize(c.source);
        // One error per source, even where the text after the culprit is broken too. ASSERT guards
        // the errors[0] reads below, at the price of ending the whole test at the first row that
        // fails it.
        ASSERT_EQ(r.errors.size(), 1u) << c.name;
        EXPECT_EQ(r.errors[0].message, c.message) << c.name;
        EXPECT_LE(r.errors[0].range.start, r.errors[0].range.end) << c.name;
        EXPECT_LE(r.errors[0].range.end, c.source.size()) << c.name;
    }
}

TEST(Tokenizer, ErrorRangesPointAtTheCulprit) {
    // Offsets are in bytes and `end` is one past the last: the three-byte character after `x = `
    // is 4 to 7. For '\xZZ' the range covers only the backslash and the x, 1 to 3, since no valid
    // digit follows.
    struct RangeCase {
        std::string_view source;
        std::uint32_t start, end;
    };
    const RangeCase cases[] = {
        {"x = \xE2\x82\xAC", 4, 7},   // the whole character
        {"x = (1,\n", 4, 5},          // the unclosed bracket
        {"x = )", 4, 5},
        {"'a' + 'b", 6, 8},           // the unterminated literal
        {"'\\xZZ'", 1, 3},            // the escape
    };
    for (const RangeCase& c : cases) {
        const TokenizeResult r = tokenize(c.source);
        ASSERT_EQ(r.errors.size(), 1u) << c.source;
        EXPECT_EQ(r.errors[0].range.start, c.start) << c.source;
        EXPECT_EQ(r.errors[0].range.end, c.end) << c.source;
    }
}

TEST(Tokenizer, NestingLimitsAreErrorsInLinearTime) {
    // at(0) throws when there is no error, so that case shows up as a test failure and not as
    // undefined behaviour.
    EXPECT_EQ(tokenize(std::string(100000, '(')).errors.at(0).message, "too many nested parentheses");
    EXPECT_EQ(tokenize(std::string(199, '(') + std::string(199, ')')).errors.size(), 0u);

    std::string deep;
    // Line i is indented by i spaces, so each line after the first opens a level, 149 in all, and
    // the limit must be hit somewhere on the way.
    for (int i = 0; i < 150; ++i) deep += std::string(i, ' ') + "if x:\n";
    const TokenizeResult indented = tokenize(deep);
    ASSERT_EQ(indented.errors.size(), 1u);
    EXPECT_EQ(indented.errors[0].message, "too many levels of indentation");

    std::string nested;
    // Each repeat opens a string inside the field of the one before, 300,000 bytes in all. Only
    // the presence of an error is checked, so the test does not fix which limit or message stops
    // it.
    for (int i = 0; i < 100000; ++i) nested += "f'{";
    EXPECT_FALSE(tokenize(nested).errors.empty());
}

TEST(Tokenizer, HostileBytesNeverCrash) {
    const std::string_view inputs[] = {
        "\xFF\xFE", "\xC3", "'\xFF'", "# \xFF\n", "f'{\xFF}'", "\xEF\xBB", "\\", "f'", "f'{", "f'{x:", "f'{x!",
        "'''", "0x", "0b_", "1e+", "\t\f \\\n", "(\r", "f'\\N{", "f'{x:{", "\xF0\x9F\x98", "\xED\xA0\x80",
    };
    for (std::string_view input : inputs) {
        const TokenizeResult r = tokenize(input);
        // Either outcome is accepted, an error or a complete token list; what is ruled out is a
        // list with no error that lacks its end marker.
        if (r.errors.empty()) {
            ASSERT_FALSE(r.tokens.empty());
            EXPECT_EQ(r.tokens.back().kind, TokenKind::EndMarker);
        }
        std::uint32_t last = 0;
        for (const Token& t : r.tokens) {
            // Tokens may leave gaps, for spaces or joined lines, but must not overlap or go
            // backwards. This is checked for failed inputs too, because the tokens before an error
            // are kept and their offsets must still lie within the text.
            EXPECT_LE(last, t.start);
            EXPECT_LE(t.start, t.end);
            EXPECT_LE(t.end, input.size());
            last = t.end;
        }
    }
}

} // namespace
} // namespace kel::py
