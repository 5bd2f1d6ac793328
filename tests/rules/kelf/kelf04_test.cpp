/*
 * Pins which comments KELF04 reports, at which position and with which of its three messages. Most
 * tests feed small Python sources with their expected findings to run_cases, from single comments
 * through exempt ones to multi-line blocks. The last test puts KELF03, KELF04 and KELF05 on one
 * shared RuleContext and compares each result with a run of that check alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/rules/context.h"
#include "python/rules/registry.h"

#include "python/rules/kelf03_string_continuation.h"
#include "python/rules/kelf04_comments_prefix.h"
#include "python/rules/kelf05_comments_align.h"
#include "rules/rule_test_support.h"

namespace kel::rules {
namespace {

using testing::Found;

constexpr std::string_view kPrefix = "Comment must start with NOTE:, TODO:, or XXX:";
constexpr std::string_view kCapital = "Comment must start with a capital letter";
constexpr std::string_view kPeriod = "Comment must end with a period";

void run_cases(const std::vector<testing::Case>& cases) {
    // The rule has three messages, so no single one can be passed here; each expected finding
    // names its own.
    testing::expect_cases(check_comment_shape, "KELF04", testing::kSeveralMessages, cases);
}

TEST(Kelf04, SingleLineComments) {
    // A comment gets one finding at most: `# charges settle asynchronously` lacks prefix, capital
    // and period, yet only the prefix is reported. An empty note fails on the period, not the
    // capital. Closing quotes and brackets may follow the period, and trailing blanks are ignored.
    // Columns are 1-based and point at the `#`, so `x = 1  # retries` gives 8.
    run_cases({
        {"# NOTE: Charges settle asynchronously.\n", {}},
        {"# TODO: Check this!\n", {}},
        {"# XXX: Is this safe?\n", {}},
        {"# NOTE: Done.   \n", {}},
        {"# charges settle asynchronously\n", {{1, 1, {}, kPrefix}}},
        {"# NOTE: charges settle.\n", {{1, 1, {}, kCapital}}},
        {"# NOTE: Charges settle\n", {{1, 1, {}, kPeriod}}},
        {"# NOTE: See the table (below).\n", {}},
        {"# NOTE: Call it \"done.\"\n", {}},
        {"# NOTE: Use it as written: 'x.'\n", {}},
        {"# NOTE: Call `run()`\n", {{1, 1, {}, kPeriod}}},
        {"# NOTE:\n", {{1, 1, {}, kPeriod}}},
        {"# NOTE: Wait...\n", {}},
        {"# NOTE: Wait\xE2\x80\xA6\n", {{1, 1, {}, kPeriod}}}, // ellipsis character
        {"# NOTE: Done\xE3\x80\x82\n", {{1, 1, {}, kPeriod}}}, // ideographic full stop
        {"x = 1  # retries\n", {{1, 8, {}, kPrefix}}},
        {"def f():\n    return 1  # NOTE: lower.\n", {{2, 15, {}, kCapital}}},
    });
}

TEST(Kelf04, ExemptComments) {
    run_cases({
        {"#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n", {}},
        {"# ====\n#\n# type: ignore\nx = 1  # noqa\n", {}},
        // An exempt header exempts its continuation lines too.
        {"# noqa\n#   whatever follows\n", {}},
        {"x = 1\n#!/not/a/shebang\n", {{2, 1, {}, kPrefix}}},
    });
}

TEST(Kelf04, Blocks) {
    run_cases({
        {"# NOTE: The gateway returns cents,\n#       not units, so the\n#       totals stay exact.\n", {}},
        {"# NOTE: The gateway returns cents,\n#       not units. So the\n#       totals stay exact\n", {{3, 1, {}, kPeriod}}},
        // A faulty header gets no period check.
        {"# the gateway returns cents,\n#   and more\n", {{1, 1, {}, kPrefix}}},
        {"# NOTE: Closers only follow,\n#   )\"\n", {{2, 1, {}, kPeriod}}},
        {"# NOTE: Ends in a blank line.\n#    \n", {{2, 1, {}, kPeriod}}},
        // One space after `#` opens a new block, which must be a note too.
        {"# NOTE: First line.\n# second line.\n", {{2, 1, {}, kPrefix}}},
        // A bare `#` ends the block.
        {"# NOTE: First.\n#\n#   more\n", {{3, 1, {}, kPrefix}}},
        {"x = 1  # NOTE: Long,\n#   tail\n", {{2, 1, {}, kPeriod}}},
        {"def f():\n    # NOTE: Indented,\n    #       block.\n    pass\n", {}},
    });
}

// The comment and string rules checked in one context give what each gives
// checked on its own.
TEST(Kelf04, CheckedTogetherWithAlignmentAndStrings) {
    const std::string source =
        "# plain words\n"
        "x = 1  # NOTE: Wrapped\n"
        "#         badly.\n"
        "text = \"\"\"\\\nbody\n\"\"\"\n"
        "label = f'''\\\n{x}'''  # NOTE: Fine.\n";
    const py::ParseResult parse = py::parse_module(source);
    ASSERT_TRUE(parse.ok());
    // One check: the comment records are collected once for both comment rules.
    RuleContext context("pkg/mod.py", source, parse);
    const auto shape = testing::found(find_descriptor("KELF04")->check(context), "KELF04", testing::kSeveralMessages);
    const auto alignment =
        testing::found(find_descriptor("KELF05")->check(context), "KELF05", testing::kSeveralMessages);
    const auto strings =
        testing::found(find_descriptor("KELF03")->check(context), "KELF03", testing::kSeveralMessages);
    EXPECT_EQ(shape, testing::findings(check_comment_shape, "KELF04", testing::kSeveralMessages, source));
    EXPECT_EQ(alignment, testing::findings(check_comment_alignment, "KELF05", testing::kSeveralMessages, source));
    EXPECT_EQ(strings, testing::findings(check_string_continuation, "KELF03", testing::kSeveralMessages, source));
    // Agreement alone would also hold if both runs found nothing, so the expected results are
    // pinned too.
    EXPECT_EQ(shape, (std::vector<Found>{{1, 1, {}, kPrefix}}));
    EXPECT_EQ(alignment.size(), 1u);
    EXPECT_EQ(strings.size(), 2u);
}

} // namespace
} // namespace kel::rules
