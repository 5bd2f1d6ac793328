#include "python/rules/util/verbs.h"

#include <atomic>
#include <unordered_set>
#include <vector>

#include "core/embedded_file.h"

namespace kel::rules {

namespace {

std::string_view embedded_text(std::string_view stem) {
    for (const EmbeddedFile& file : embedded_verb_files()) {
        if (file.name == stem) return file.content;
    }
    return {};
}

// Calls `sink` with every non-empty line of `text`, without its line ending.
template <class Sink>
void for_each_word(std::string_view text, Sink&& sink) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) sink(line);
    }
}

// The approved verbs in stored order, and the same words as a set for
// membership tests (a scan of the list costs ~20 times more per miss).
struct ApprovedWords {
    std::vector<std::string_view> ordered;
    std::unordered_set<std::string_view> set;
};

const ApprovedWords& approved_words() {
    static const ApprovedWords words = [] {
        ApprovedWords out;
        out.ordered.reserve(400);
        for_each_word(embedded_text("approved_verbs"), [&out](std::string_view w) { out.ordered.push_back(w); });
        out.set.reserve(out.ordered.size());
        out.set.insert(out.ordered.begin(), out.ordered.end());
        return out;
    }();
    return words;
}

std::atomic<bool> lexicon_loaded{false};

// Function-local static: initialised exactly once even under concurrent first
// use, and only when a lookup actually reaches the lexicon.
const std::unordered_set<std::string_view>& lexicon_words() {
    static const std::unordered_set<std::string_view> words = [] {
        std::unordered_set<std::string_view> out;
        out.reserve(4400);
        for_each_word(embedded_text("verb_lexicon"), [&out](std::string_view w) { out.insert(w); });
        lexicon_loaded.store(true, std::memory_order_release);
        return out;
    }();
    return words;
}

} // namespace

std::span<const std::string_view> ApprovedVerbList::words() const { return approved_words().ordered; }

bool ApprovedVerbList::contains(std::string_view word) const { return approved_words().set.contains(word); }

std::string_view VerbLexicon::text() const { return embedded_text("verb_lexicon"); }

bool VerbLexicon::contains(std::string_view word) const { return lexicon_words().contains(word); }

std::size_t VerbLexicon::size() const { return lexicon_words().size(); }

bool VerbLexicon::loaded() const { return lexicon_loaded.load(std::memory_order_acquire); }

} // namespace kel::rules
