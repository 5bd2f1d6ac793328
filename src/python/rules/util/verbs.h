// The verb vocabularies of the action-name rule: the approved verbs and the
// large English verb lexicon. Both are data files compiled into the binary
// (src/python/rules/data/approved_verbs.txt and verb_lexicon.txt, one word
// per line). Each list is split into words once per process, on first use,
// and then shared by every later file. Lookups never allocate.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kel::rules {

// The approved verbs, in their stored order (the order the rule
// documentation lists them in).
class ApprovedVerbList {
public:
    std::span<const std::string_view> words() const;
    // True when `word` equals an approved verb, byte for byte.
    bool contains(std::string_view word) const;
};

// The verb lexicon: its raw text (sorted lower-case words, each ended by a
// line feed) and a hash set of its words. The set is built behind a one-time
// guard the first time `contains` or `size` needs it.
class VerbLexicon {
public:
    std::string_view text() const;
    bool contains(std::string_view word) const;
    std::size_t size() const;
    // True once the set has been built in this process.
    bool loaded() const;
};

inline constexpr ApprovedVerbList APPROVED_VERBS{};
inline constexpr VerbLexicon VERB_LEXICON{};

} // namespace kel::rules
