/*
 * Pins how Python comments are read from source and judged: which are exempt, which header faults
 * they carry, where the word after a header stands, how a comment is realigned and how neighbours
 * form blocks. The judging tests feed hand-built records from make_comment, so no parser runs and
 * line and column can be set freely. The collecting and grouping tests go the whole way: they
 * parse the source, index its lines and pass the tokens to collect_comments. Checks in the loops
 * do not stop at a failure, so they print the text they were given.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/util/comments.h"
#include "python/syntax/parser.h"

namespace kel::rules {
namespace {

// A comment record as collect_comments would build it for `raw` at the
// given place.
Comment make_comment(std::string_view raw, std::size_t line = 3, std::size_t column = 1) {
    // Callers pass string literals, so `raw` and the `body` cut from it stay valid however the
    // record stores them.
    Comment comment;
    comment.raw = raw;
    std::string_view body = raw.substr(count_marks(raw));
    // Just one space is dropped after the marks, so "#   stores" keeps the body "  stores". The
    // extra indentation has to survive, and a tab is left in place.
    if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    comment.body = body;
    comment.line = line;
    comment.column = column;
    // Fixed at true, so a test that needs a trailing comment must go through collect instead.
    comment.own_line = true;
    return comment;
}

struct ExemptCase {
    std::string_view raw;
    std::size_t line;
    std::size_t column;
    bool exempt;
};

TEST(CommentModel, ExemptHeaders) {
    const ExemptCase cases[] = {
        {"#!/usr/bin/env python3", 1, 1, true},
        {"#!/usr/bin/env python3", 2, 1, false},
        {"#!/usr/bin/env python3", 1, 5, false},
        {"# -*- coding: utf-8 -*-", 1, 1, true},
        {"# -*- coding: utf-8 -*-", 2, 1, true},
        {"# -*- coding: utf-8 -*-", 3, 1, false},
        {"# vim: set fileencoding=utf-8 :", 2, 1, true},
        {"# Coding: utf-8", 1, 1, false},
        {"#", 3, 1, true},
        {"#    ", 3, 1, true},
        {"# \t\xE3\x80\x80", 3, 1, true}, // tab and ideographic space
        {"# ----", 3, 1, true},
        {"# ====", 3, 1, true},
        {"# ...", 3, 1, true},
        {"# 1.", 3, 1, false},
        {"# \xC2\xB2", 3, 1, false}, // superscript two is a number (No)
        {"# \xE2\x85\xA0", 3, 1, false}, // roman numeral one is a number (Nl)
        {"# \xC3\xA9", 3, 1, false},      // a letter
        {"# type: ignore", 3, 1, true},
        {"# TYPE: ignore", 3, 1, true},
        {"#noqa", 3, 1, true},
        {"# noqa: E501", 3, 1, true},
        {"# NOQA", 3, 1, true},
        {"# pragma: no cover", 3, 1, true},
        {"# pylint: disable=x", 3, 1, true},
        {"# mypy: strict", 3, 1, true},
        {"# ruff: noqa", 3, 1, true},
        {"# fmt: off", 3, 1, true},
        {"# isort: skip", 3, 1, true},
        {"# yapf: disable", 3, 1, true},
        {"# nosec B101", 3, 1, true},
        {"# pyright: ignore", 3, 1, true},
        {"# flake8: noqa", 3, 1, true},
        {"# nokel", 3, 1, true},
        {"# nokel: KELF04", 3, 1, true},
        {"# kel: noqa", 3, 1, true},
        {"# type hints below", 3, 1, false},
        {"# fmt", 3, 1, false},
        {"# NOTE: Fine.", 3, 1, false},
    };
    for (const ExemptCase& c : cases) {
        EXPECT_EQ(is_exempt(make_comment(c.raw, c.line, c.column)), c.exempt)
            << c.raw << " at " << c.line << ":" << c.column;
    }
}

TEST(CommentModel, HeaderFaults) {
    // An empty optional stands for a comment without a fault.
    const std::optional<std::string_view> ok;
    const std::optional<std::string_view> prefix = kCommentNeedsPrefix;
    const std::optional<std::string_view> capital = kCommentNeedsCapital;
    // The prefix is judged before the capital, so "# charges settle" reports the missing prefix
    // and nothing about its small letter. The prefix must be in capitals with the colon right
    // behind it, which is why "# NOTE : X." fails. White space around it is free, and text after
    // the colon may be absent. A first character that is no letter, such as a digit, backtick or
    // bracket, passes.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"# NOTE: Charges settle later.", ok},
        {"# TODO: Check.", ok},
        {"# XXX: Watch.", ok},
        {"# Note: x.", prefix},
        {"# note: X.", prefix},
        {"# TODO X.", prefix},
        {"# NOTE : X.", prefix},
        {"# charges settle", prefix},
        {"# NOTE: charges settle later.", capital},
        {"# NOTE: 3 retries.", ok},
        {"# NOTE: `run()` first.", ok},
        {"# NOTE: (see below).", ok},
        {"# NOTE: \xC3\xA9lan.", capital},         // é
        {"# NOTE: \xC3\x89lan.", ok},              // É
        {"# NOTE: \xE4\xB8\xAD\xE6\x96\x87.", capital}, // an ideograph has no case
        {"# NOTE:", ok},
        {"# XXX:", ok},
        {"# NOTE:   ", ok},
        {"# NOTE:Tight.", ok},
        {"#NOTE: X.", ok},
        {"##  NOTE: X.", ok},
        {"#\tTODO: Tabbed.", ok},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(header_fault(make_comment(raw)), expected) << raw;
    }
}

TEST(CommentModel, HeaderWordColumn) {
    // The result is a column in the source line, not an offset in the comment: the mark is at 5,
    // NOTE at 7, the colon at 11 and the word at 13.
    EXPECT_EQ(header_word_column(make_comment("# NOTE: The", 3, 5)), 13u);
    EXPECT_EQ(header_word_column(make_comment("# XXX:   Watch", 3, 1)), 10u);
    EXPECT_EQ(header_word_column(make_comment("##  TODO: Go", 3, 1)), 11u);
    // A header that is only a prefix: the column just past the comment.
    EXPECT_EQ(header_word_column(make_comment("# NOTE:", 3, 1)), 8u);
    // Without a header there is no word to align to, which differs from the bare "# NOTE:" above,
    // where a column is still given.
    EXPECT_EQ(header_word_column(make_comment("# plain words", 3, 1)), std::nullopt);
}

TEST(CommentModel, RealignRaw) {
    const Comment stores = make_comment("#   stores", 3, 1);
    // The second argument is the column the first word should land in. With the mark in column 1,
    // seven spaces fill columns 2 to 8 and the word starts in 9.
    EXPECT_EQ(realign_raw(stores, 9), "#       stores");
    EXPECT_EQ(realign_raw(stores, 2), "#stores");
    // Column 1 is taken by the mark, so the word goes as far left as it can, directly after it,
    // with the same result as for column 2.
    EXPECT_EQ(realign_raw(stores, 1), "#stores");
    // Marks are kept, a tab gives way to spaces, trailing white space stays.
    EXPECT_EQ(realign_raw(make_comment("##\tword  ", 3, 5), 12), "##     word  ");
    // A comment with no word has nothing to move, so the answer is empty rather than the unchanged
    // text.
    EXPECT_EQ(realign_raw(make_comment("#    ", 3, 1), 9), std::nullopt);
    EXPECT_EQ(realign_raw(make_comment("#", 3, 1), 9), std::nullopt);
}

// Owns copies of the text, so a record outlives the parse and line index that collect builds and
// drops.
struct Collected {
    std::string raw;
    std::string body;
    std::size_t line;
    std::size_t column;
    bool own_line;

    // Compares all five fields, so a record with the right text at the wrong place still fails.
    friend bool operator==(const Collected&, const Collected&) = default;
    // Lets a failed comparison print readable records; `own_line` shows as 1 or 0.
    friend std::ostream& operator<<(std::ostream& out, const Collected& c) {
        return out << "{\"" << c.raw << "\", \"" << c.body << "\", " << c.line << ", " << c.column << ", "
                   << c.own_line << "}";
    }
};

std::vector<Collected> collect(const std::string& source) {
    const py::ParseResult parse = py::parse_module(source);
    // Not fatal: after a parse error the check is marked failed and collection still goes on with
    // whatever tokens there are.
    EXPECT_TRUE(parse.ok()) << source;
    const SourceLines lines(source);
    std::vector<Collected> out;
    for (const Comment& c : collect_comments(parse.tokens, lines)) {
        out.push_back({std::string(c.raw), std::string(c.body), c.line, c.column, c.own_line});
    }
    return out;
}

TEST(CommentModel, CollectsRecords) {
    const std::string source =
        "#   stores whole\n"
        "x = 1  ## NOTE: X.  \n"
        "def f():\n"
        "    #\n"
        "    \xC3\xA9 = 2  # after\n" // é counts as one character
        "    return 1\r\n"
        "    # crlf\r\n";
    const std::vector<Collected> expected = {
        {"#   stores whole", "  stores whole", 1, 1, true},
        {"## NOTE: X.  ", "NOTE: X.  ", 2, 8, false},
        {"#", "", 4, 5, true},
        {"# after", "after", 5, 12, false},
        {"# crlf", "crlf", 7, 5, true},
    };
    EXPECT_EQ(collect(source), expected);
}

// Positions and `own_line` come from a walk down the lines for a text split
// only at line feeds, and from the line index otherwise; both must agree.
TEST(CommentModel, CollectsRecordsWithEveryKindOfLineBreak) {
    std::string long_gap = "# first\n";
    for (int i = 0; i < 40; ++i) long_gap += "x = " + std::to_string(i) + "\n";
    long_gap += "y = 1  # last\n";
    const std::pair<std::string, std::vector<Collected>> cases[] = {
        {"#   stores whole\n"
         "x = 1  ## NOTE: X.  \n"
         "def f():\n"
         "    #\n"
         "    \xC3\xA9 = 2  # after\n"
         "\t# tabbed\n",
         {{"#   stores whole", "  stores whole", 1, 1, true},
          {"## NOTE: X.  ", "NOTE: X.  ", 2, 8, false},
          {"#", "", 4, 5, true},
          {"# after", "after", 5, 12, false},
          {"# tabbed", "tabbed", 6, 2, true}}},
        {long_gap, {{"# first", "first", 1, 1, true}, {"# last", "last", 42, 8, false}}},
        // The byte-order mark is no character: a comment right after it
        // stands in column 1, alone on its line.
        {"\xEF\xBB\xBF# head\nx = 1  # tail\n", {{"# head", "head", 1, 1, true}, {"# tail", "tail", 2, 8, false}}},
        {"\xEF\xBB\xBFx = 1  # head\n", {{"# head", "head", 1, 8, false}}},
        // A lone carriage return ends a line, as "\n" and "\r\n" do.
        {"x = 1\r# one\r  # two\n", {{"# one", "one", 2, 1, true}, {"# two", "two", 3, 3, true}}},
        {"x = 1\r\n  # one\r\ny = 2  # two\r\n", {{"# one", "one", 2, 3, true}, {"# two", "two", 3, 8, false}}},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(collect(source), expected) << source;
}

// Gives the number of comments in each block, in the order group_blocks returns them. A comment
// that joins no other counts as a block of 1, so the sizes add up to the number of comments.
std::vector<std::size_t> block_sizes(const std::string& source) {
    const py::ParseResult parse = py::parse_module(source);
    EXPECT_TRUE(parse.ok()) << source;
    const SourceLines lines(source);
    const std::vector<Comment> comments = collect_comments(parse.tokens, lines);
    std::vector<std::size_t> sizes;
    for (const CommentBlock& block : group_blocks(comments)) sizes.push_back(block.comments.size());
    return sizes;
}

TEST(CommentModel, GroupsBlocks) {
    using Sizes = std::vector<std::size_t>;
    // A comment joins the block above when its text is set in by more than the one usual space, or
    // by a tab. A bare "#" has no indentation and breaks the block, while "#    " carries spaces
    // and keeps it going. An empty line or a line of code also ends it. A trailing comment can
    // open a block that a comment on the next line continues, but cannot itself continue one.
    const std::pair<std::string, Sizes> cases[] = {
        {"# NOTE: A\n# more\n", {1, 1}},
        {"# NOTE: A\n#   more\n", {2}},
        {"# NOTE: A\n#\n#   more\n", {1, 1, 1}},
        {"# NOTE: A\n#\tmore\n", {2}},
        {"# NOTE: A\n#   b\n#    \n#   c\n", {4}},
        {"# NOTE: A\n\n#   more\n", {1, 1}},
        {"# NOTE: A\nx = 1\n#   more\n", {1, 1}},
        {"x = 1  # NOTE: Long\n#   tail.\n", {2}},
        {"x = 1  # NOTE: Long\ny = 2  #   tail.\n", {1, 1}},
        {"def f():\n    # NOTE: A\n    #   b\n    return 1\n", {2}},
        {"", {}},
    };
    for (const auto& [source, sizes] : cases) EXPECT_EQ(block_sizes(source), sizes) << source;
}

} // namespace
} // namespace kel::rules
