// One finding of one rule in one file.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The edits of one finding. Most findings have none, so a list is one
// pointer, null while it is empty, and its edits are held elsewhere.
class EditList {
public:
    EditList() = default;
    EditList(const EditList& other)
        : edits_(other.edits_ ? std::make_unique<std::vector<TextEdit>>(*other.edits_) : nullptr) {}
    EditList(EditList&&) noexcept = default;
    EditList& operator=(const EditList& other) {
        if (this != &other) *this = EditList(other);
        return *this;
    }
    EditList& operator=(EditList&&) noexcept = default;
    ~EditList() = default;

    bool empty() const { return !edits_ || edits_->empty(); }
    std::size_t size() const { return edits_ ? edits_->size() : 0; }
    void push_back(TextEdit edit) {
        if (!edits_) edits_ = std::make_unique<std::vector<TextEdit>>();
        edits_->push_back(std::move(edit));
    }
    void clear() { edits_.reset(); }
    const TextEdit& operator[](std::size_t i) const { return (*edits_)[i]; }
    const TextEdit& front() const { return edits_->front(); }
    const TextEdit* begin() const { return edits_ ? edits_->data() : nullptr; }
    const TextEdit* end() const { return edits_ ? edits_->data() + edits_->size() : nullptr; }

private:
    std::unique_ptr<std::vector<TextEdit>> edits_;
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
