// One finding of one rule in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel {

// One replacement in the checked text: the bytes [start, end) become
// `replacement`. The positions say the same in lines and columns, counted
// as a finding's are (1-based, characters), the end exclusive.
struct TextEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t start_line = 0;
    std::size_t start_column = 0;
    std::size_t end_line = 0;
    std::size_t end_column = 0;
    std::string replacement;
};

// The edits of one finding. Most findings have none and the others mostly
// one, so a list is one pointer, null while it is empty, and each edit is
// held in a node of its own: a finding's first edit costs one allocation.
// A list is meant for a few edits (adding one walks the list).
class EditList {
    // The list owns its nodes; a node's destructor leaves the next alone,
    // so that no destructor recurses along the list.
    struct Node {
        TextEdit edit;
        Node* next = nullptr;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TextEdit;
        using difference_type = std::ptrdiff_t;
        using pointer = const TextEdit*;
        using reference = const TextEdit&;

        const_iterator() = default;
        reference operator*() const { return node_->edit; }
        pointer operator->() const { return &node_->edit; }
        const_iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.node_ == b.node_; }

    private:
        friend class EditList;
        explicit const_iterator(const Node* node) : node_(node) {}
        const Node* node_ = nullptr;
    };

    EditList() = default;
    EditList(const EditList& other) {
        // Built aside, so that a copy that fails halfway frees what it made.
        EditList copy;
        for (const TextEdit& edit : other) copy.push_back(edit);
        head_ = std::exchange(copy.head_, nullptr);
    }
    EditList(EditList&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
    EditList& operator=(const EditList& other) {
        if (this != &other) *this = EditList(other);
        return *this;
    }
    EditList& operator=(EditList&& other) noexcept {
        if (this != &other) {
            clear();
            head_ = std::exchange(other.head_, nullptr);
        }
        return *this;
    }
    ~EditList() { clear(); }

    bool empty() const { return head_ == nullptr; }
    std::size_t size() const {
        std::size_t count = 0;
        for (const Node* node = head_; node != nullptr; node = node->next) ++count;
        return count;
    }
    void push_back(TextEdit&& edit) { append(new Node{std::move(edit), nullptr}); }
    void push_back(const TextEdit& edit) { append(new Node{edit, nullptr}); }
    // A new last edit, empty, for the caller to fill in place.
    TextEdit& emplace_back() { return append(new Node{})->edit; }
    void clear() {
        while (head_ != nullptr) delete std::exchange(head_, head_->next);
    }
    const TextEdit& operator[](std::size_t i) const {
        const Node* node = head_;
        while (i-- > 0) node = node->next;
        return node->edit;
    }
    const TextEdit& front() const { return head_->edit; }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(); }

private:
    Node* append(Node* node) {
        Node** at = &head_;
        while (*at != nullptr) at = &(*at)->next;
        *at = node;
        return node;
    }

    Node* head_ = nullptr;
};

// Positions are 32-bit, as the syntax tree's byte offsets are: a text of
// 4 GiB or more is never checked.
using Position = std::uint32_t;
constexpr Position to_position(std::size_t value) { return static_cast<Position>(value); }

struct Violation {
    std::string_view path;             // the file path as handed to the check entry, which outlives the finding
    std::optional<std::string> detail; // the variable part of the finding
    std::string_view code;             // static text, e.g. "KELS01"
    std::string_view message;          // static text chosen by the rule
    Position line = 0;            // 1-based
    Position column = 0;          // 1-based, counted in characters
    // Where the node or token the finding is about ends: 1-based, in
    // characters, one past its last character. Zero when not known, which
    // readers take as the start.
    Position end_line = 0;
    Position end_column = 0;
    // For a finding of a rule with an automatic fix: the edits that fix it.
    EditList edits;
};

using Violations = std::vector<Violation>;

} // namespace kel
