#include "python/rules/util/verbs.h"

#include <atomic>
#include <cstdint>
#include <string_view>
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

// A set of words for membership tests, in one flat table: open addressing
// with linear probing. A slot is eight bytes (part of its word's hash, and
// where the word stands in the list's text); a probe compares bytes only
// when the hash parts agree. Most lookups touch one slot. In front of the
// table stands a bit map an eighth of its size, with a bit set for each
// word's hash: most words that are not in the set are turned away by one
// bit, a load from far fewer cache lines than the table's. The words must
// be views into one text of less than 16 MiB, each shorter than 256 bytes.
class WordSet {
public:
    void build(std::string_view text, const std::vector<std::string_view>& words) {
        text_ = text;
        std::size_t capacity = 16;
        while (capacity < words.size() + words.size() / 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        // Eight bits for each slot's eight bytes.
        filter_.assign(capacity / 8, 0);
        filter_mask_ = capacity * 8 - 1;
        for (const std::string_view word : words) {
            const std::uint64_t hash = hash_of(word);
            const std::size_t bit = filter_bit(hash);
            filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
            std::size_t i = static_cast<std::size_t>(hash) & mask_;
            for (; slots_[i].length != 0; i = (i + 1) & mask_) {
                if (matches(slots_[i], hash, word)) break;
            }
            if (slots_[i].length == 0) ++count_;
            slots_[i] = Slot{tag_of(hash), static_cast<std::uint32_t>(word.data() - text.data()),
                             static_cast<std::uint8_t>(word.size())};
        }
    }

    bool contains(std::string_view word) const {
        if (slots_.empty() || word.empty() || word.size() > 255) return false;
        const std::uint64_t hash = hash_of(word);
        const std::size_t bit = filter_bit(hash);
        if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return false;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_; slots_[i].length != 0; i = (i + 1) & mask_) {
            if (matches(slots_[i], hash, word)) return true;
        }
        return false;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint32_t tag = 0;       // the high half of the word's hash
        std::uint32_t offset : 24 = 0; // where the word starts in the text
        std::uint32_t length : 8 = 0;  // 0 for an empty slot
    };
    static_assert(sizeof(Slot) == 8);

    static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    // The filter's bit for a hash: from its high half, as the slot is
    // picked by the low bits.
    std::size_t filter_bit(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> 32) & filter_mask_; }

    bool matches(const Slot& slot, std::uint64_t hash, std::string_view word) const {
        return slot.tag == tag_of(hash) && slot.length == word.size() &&
               text_.substr(slot.offset, slot.length) == word;
    }

    // FNV-1a, then mixed so that the low bits, which pick the slot, depend
    // on every byte.
    static std::uint64_t hash_of(std::string_view word) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : word) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        return h ^ (h >> 29);
    }

    std::string_view text_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<std::uint64_t> filter_; // bit b set when some word's filter_bit is b
    std::size_t filter_mask_ = 0;
    std::size_t count_ = 0;
};

// The approved verbs in stored order, and the same words as a set for
// membership tests (a scan of the list costs ~20 times more per miss).
struct ApprovedWords {
    std::vector<std::string_view> ordered;
    WordSet set;
};

const ApprovedWords& approved_words() {
    static const ApprovedWords words = [] {
        ApprovedWords out;
        out.ordered.reserve(400);
        const std::string_view text = embedded_text("approved_verbs");
        for_each_word(text, [&out](std::string_view w) { out.ordered.push_back(w); });
        out.set.build(text, out.ordered);
        return out;
    }();
    return words;
}

std::atomic<bool> lexicon_loaded{false};

// Function-local static: initialised exactly once even under concurrent first
// use, and only when a lookup actually reaches the lexicon.
const WordSet& lexicon_words() {
    static const WordSet words = [] {
        std::vector<std::string_view> list;
        list.reserve(4400);
        const std::string_view text = embedded_text("verb_lexicon");
        for_each_word(text, [&list](std::string_view w) { list.push_back(w); });
        WordSet out;
        out.build(text, list);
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
