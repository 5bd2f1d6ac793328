/*
 * Pins down the two verb lists, one short with a fixed order, the other a larger sorted text with
 * one word per line. Two tests walk the stored words and ask contains() for each of them, so
 * storage and lookup are checked against each other. The other two fix where the lists differ and
 * that a lookup compares exact bytes.
 */
#include "python/rules/util/verbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace kel::rules {
namespace {

TEST(Verbs, ApprovedVerbsKeepTheirStoredOrder) {
    auto words = APPROVED_VERBS.words();
    ASSERT_EQ(words.size(), 372u);
    EXPECT_EQ(words.front(), "get");
    EXPECT_EQ(words[1], "fetch");
    EXPECT_EQ(words[17], "create");
    EXPECT_EQ(words.back(), "as");
    // A set drops duplicates, so an equal size proves that the 372 words are distinct.
    EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 372u);
    for (std::string_view w : words) {
        EXPECT_TRUE(!w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
        EXPECT_TRUE(APPROVED_VERBS.contains(w)) << w;
    }
}

TEST(Verbs, LexiconIsSortedDistinctLowerCaseWords) {
    std::string_view text = VERB_LEXICON.text();
    EXPECT_EQ(text.size(), 30601u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(VERB_LEXICON.size(), 4255u);
    std::string_view previous;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        // The final line feed checked above is what ends this walk: without it find returns npos,
        // and end + 1 wraps round to 0.
        std::size_t end = text.find('\n', start);
        std::string_view word = text.substr(start, end - start);
        EXPECT_TRUE(word.size() >= 2 && word.size() <= 16) << word;
        EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << word;
        // The strict comparison proves order and distinctness at once; the empty initial value
        // sorts before the first word.
        EXPECT_LT(previous, word);
        // Every word is found again, past the set's filter and its probes.
        EXPECT_TRUE(VERB_LEXICON.contains(word)) << word;
        previous = word;
        start = end + 1;
    }
    EXPECT_EQ(lines, 4255u);
}

TEST(Verbs, BothListsAreNeeded) {
    std::size_t approved_only = 0;
    for (std::string_view w : APPROVED_VERBS.words()) approved_only += VERB_LEXICON.contains(w) ? 0 : 1;
    EXPECT_EQ(approved_only, 72u);
    for (std::string_view w : {"lookup", "iter", "upsert", "main", "teardown", "dedup", "jsonify", "healthcheck", "with"}) {
        EXPECT_TRUE(APPROVED_VERBS.contains(w)) << w;
        EXPECT_FALSE(VERB_LEXICON.contains(w)) << w;
    }
    for (std::string_view w : {"abandon", "total", "order", "zoom", "balance"}) {
        EXPECT_TRUE(VERB_LEXICON.contains(w)) << w;
        EXPECT_FALSE(APPROVED_VERBS.contains(w)) << w;
    }
}

TEST(Verbs, LookupsAreExact) {
    for (std::string_view w : {"", "Get", "GET", "get ", "ledger", "gets", "zoomx"}) {
        EXPECT_FALSE(APPROVED_VERBS.contains(w)) << w;
        EXPECT_FALSE(VERB_LEXICON.contains(w)) << w;
    }
    // A view into a longer name is compared by its own bytes only.
    std::string_view name = "getter_zoomed";
    // The two views are "get" and "zoom"; the bytes that follow them in the name must not take
    // part.
    EXPECT_TRUE(APPROVED_VERBS.contains(name.substr(0, 3)));
    EXPECT_TRUE(VERB_LEXICON.contains(name.substr(7, 4)));
}

} // namespace
} // namespace kel::rules
