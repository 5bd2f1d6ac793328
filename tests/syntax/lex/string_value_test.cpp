/*
 * Checks the values that string and bytes literals decode to, covering escapes, raw prefixes,
 * adjacent pieces and character names. Most tests are tables: the source text goes through the
 * tokenizer, the ranges of its string tokens become the pieces of a hand-built Constant, and
 * string_value decodes that node against the same source. Ranges are byte offsets with an
 * exclusive end, so a node means something only together with the text it was made from. The last
 * tests set ranges by hand to reach text inside a formatted literal and ranges that fit no
 * literal.
 */
#include "python/syntax/string_value.h"

#include "python/syntax/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kel::py {
namespace {

// A Constant over `source` whose pieces are the given token ranges.
struct Literal {
    // node.pieces is built from this vector's data pointer and size, so the vector is kept next to
    // the node and must not be resized afterwards.
    std::vector<Range> ranges;
    Constant node;

    // Needs at least one piece, since front() and back() are undefined on an empty vector.
    Literal(ConstantKind kind, std::vector<Range> pieces) : ranges(std::move(pieces)) {
        node.kind = ExprKind::Constant;
        node.value_kind = kind;
        node.range = Range{ranges.front().start, ranges.back().end};
        node.pieces = List<Range>{ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    }
};

// The pieces of a source made of adjacent string literals: its STRING tokens.
std::vector<Range> pieces_of(std::string_view source) {
    std::vector<Range> out;
    for (const Token& t : tokenize(source).tokens) {
        if (t.kind == TokenKind::String) out.push_back(Range{t.start, t.end});
    }
    return out;
}

// Expects at least one string token in source. The Literal stays alive until the value has been
// returned as a string of its own.
std::string value_of(std::string_view source, ConstantKind kind = ConstantKind::Str) {
    Literal literal(kind, pieces_of(source));
    return string_value(literal.node, source);
}

TEST(StringValue, DecodesEveryEscape) {
    struct Case {
        std::string_view source;
        std::string_view value;
    };
    // Octal escapes take up to three digits: \101 is 65, "A", and \777 is 511, which is U+01FF and
    // so two bytes in UTF-8. The value with a NUL is given an explicit length, because a C string
    // would end there. In the raw literal the backslash stops the quote from closing it, yet both
    // characters stay in the value.
    const Case cases[] = {
        {"'plain'", "plain"},
        {"\"\"", ""},
        {"'''tri\nple'''", "tri\nple"},
        {R"('\n\t\\\'\"\a\b\f\v\r')", "\n\t\\'\"\a\b\f\v\r"},
        {R"('\101\7\0')", std::string_view("A\a\0", 3)},
        {R"('\777')", "\xC7\xBF"},                 // U+01FF
        {R"('\x41\xe9')", "A\xC3\xA9"},
        {R"('\u20ac\U0001F600')", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {R"('\N{BULLET}\N{bullet}')", "\xE2\x80\xA2\xE2\x80\xA2"},
        {R"('\N{NBSP}\N{LINE FEED}')", "\xC2\xA0\n"}, // name aliases
        {R"('\N{CJK UNIFIED IDEOGRAPH-4E00}')", "\xE4\xB8\x80"},
        {"'a\\\nb'", "ab"},                       // line continuation
        {"'a\\\r\nb'", "ab"},
        {"'''a\r\nb\rc'''", "a\nb\nc"},           // line breaks read as \n
        {R"('\d\{')", "\\d\\{"},                    // unknown escapes stay
        {R"(r'\n\'')", "\\n\\'"},
        {R"(R'\N{BULLET}')", "\\N{BULLET}"},
        {R"(u'\x41')", "A"},
        {"'a' \"b\" '''c'''", "abc"},             // adjacent pieces join
        {"'\xC3\xA9'", "\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(c.source), c.value) << c.source;
}

// \N{...} names as Python 3.13 looks them up: Hangul syllables and
// unified ideographs by their derived names in capitals only (four or five
// digits), Tangut ideographs not at all, other names and aliases in any case.
TEST(StringValue, CharacterNamesAreThoseOfPython) {
    // Hangul names map to a code point by arithmetic from U+AC00, which is GA. GAG adds final
    // consonant 1, giving U+AC01; A has the silent initial, index 11, so 11 * 588 = 6468 gives
    // U+C544.
    const struct {
        std::string_view name;
        std::string_view value; // empty: no such name
    } cases[] = {
        {"CJK UNIFIED IDEOGRAPH-4E00", "\xE4\xB8\x80"},
        {"CJK UNIFIED IDEOGRAPH-04E00", "\xE4\xB8\x80"},
        {"CJK UNIFIED IDEOGRAPH-2EBF0", "\xF0\xAE\xAF\xB0"}, // Unicode 15.1
        {"CJK UNIFIED IDEOGRAPH-004E00", ""},
        {"CJK UNIFIED IDEOGRAPH-A000", ""},
        {"cjk unified ideograph-4e00", ""},
        {"cjk unified ideograph-4000", ""},
        {"HANGUL SYLLABLE GA", "\xEA\xB0\x80"},
        {"HANGUL SYLLABLE GAG", "\xEA\xB0\x81"},
        {"HANGUL SYLLABLE A", "\xEC\x95\x84"},
        {"hangul syllable ga", ""},
        {"hangul syllable GA", ""},
        {"HANGUL SYLLABLE GX", ""},
        {"TANGUT IDEOGRAPH-17000", ""},
        {"TANGUT COMPONENT-001", "\xF0\x98\xA0\x80"},
        {"cjk compatibility ideograph-f900", "\xEF\xA4\x80"},
        {"IDEOGRAPHIC DESCRIPTION CHARACTER SUBTRACTION", "\xE3\x87\xAF"}, // Unicode 15.1
        {"byte order mark", "\xEF\xBB\xBF"},
        {"KEYCAP NUMBER SIGN", ""}, // a named sequence
    };
    for (const auto& c : cases) {
        const std::string source = "'\\N{" + std::string(c.name) + "}'";
        const TokenizeResult lexed = tokenize(source);
        if (c.value.empty()) {
            // An unknown name is already reported by the tokenizer, so no value is decoded here.
            // The count is asserted because the next line reads errors[0].
            ASSERT_EQ(lexed.errors.size(), 1u) << c.name;
            EXPECT_NE(lexed.errors[0].message.find("unknown Unicode character name"), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(lexed.errors.empty()) << c.name;
            EXPECT_EQ(value_of(source), c.value) << c.name;
        }
    }
}

TEST(StringValue, BytesAreRawByteValues) {
    struct Case {
        std::string_view source;
        std::string_view value;
    };
    // In bytes an octal escape keeps its low eight bits: \777 is 511, and 511 & 255 is 255. \x
    // takes exactly two digits, so the A after \x00 is a plain letter. Rawness belongs to each
    // piece: rb keeps its backslash while the B piece beside it decodes \n.
    const Case cases[] = {
        {R"(b'\xff\x00A')", std::string_view("\xFF\0A", 3)},
        {R"(b'\777')", "\xFF"},
        {R"(b'\u20ac\N{BULLET}')", "\\u20ac\\N{BULLET}"}, // no such escapes in bytes
        {R"(rb'\x41' B'\n')", "\\x41\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(c.source, ConstantKind::Bytes), c.value) << c.source;
}

TEST(StringValue, FormattedLiteralTextUsesItsRange) {
    const std::string_view source = "f'a{{b}}\\n{x}'";
    Constant part;
    part.kind = ExprKind::Constant;
    part.value_kind = ConstantKind::Str;
    // Offset 2 is the "a" after f' and offset 10 is the brace opening {x}, which is excluded. No
    // quotes lie in the range; doubled braces still shrink to one and \n is decoded.
    part.range = Range{2, 10}; // a{{b}}\n
    EXPECT_EQ(string_value(part, source), "a{b}\n");
}

TEST(StringValue, IsEmptyString) {
    struct Case {
        std::string_view source;
        ConstantKind kind;
        bool empty;
    };
    // Emptiness is judged by the decoded value, not by the text between the quotes, and over all
    // pieces together. Bytes literals give false even when they hold nothing.
    const Case cases[] = {
        {"''", ConstantKind::Str, true},
        {"\"\"\"\"\"\"", ConstantKind::Str, true},
        {"r'' u\"\"", ConstantKind::Str, true},
        {"'\\\n'", ConstantKind::Str, true},   // only a line continuation
        {"r'\\\n'", ConstantKind::Str, false}, // raw: the backslash stays
        {"'' 'a'", ConstantKind::Str, false},
        {"' '", ConstantKind::Str, false},
        {"b''", ConstantKind::Bytes, false},
    };
    for (const Case& c : cases) {
        Literal literal(c.kind, pieces_of(c.source));
        EXPECT_EQ(is_empty_string(&literal.node, c.source), c.empty) << c.source;
    }
    EXPECT_FALSE(is_empty_string(nullptr, ""));
}

TEST(StringValue, MalformedRangesAreSafe) {
    const std::string_view source = "'abc'";
    // One range runs backwards, one ends far past the five bytes of source, and one covers a
    // single letter without quotes. None adds to the value, yet the node does not count as an
    // empty string, so the two answers differ here.
    Literal literal(ConstantKind::Str, {Range{3, 1}, Range{0, 99}, Range{1, 2}});
    EXPECT_EQ(string_value(literal.node, source), "");
    EXPECT_FALSE(is_empty_string(&literal.node, source));
}

} // namespace
} // namespace kel::py
