// A file's findings as the output formats keep them until the run's end:
// one compact record a finding instead of a whole Violation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/violation.h"

namespace kel::output {

// The findings of one file, in the order added. Each is kept as its
// positions, an index into the file's few (code, message) pairs and into
// one text holding the file's details end to end; the rare edits are held
// aside. A finding is read back whole as a Violation (built on each read),
// or by its parts.
class KeptFindings {
public:
    KeptFindings() = default;
    // Implicit, so that a file's findings may be handed over as they are.
    KeptFindings(Violations findings);

    // Room for `count` more findings whose details are `detail_bytes` long
    // together.
    void reserve(std::size_t count, std::size_t detail_bytes);
    void push_back(Violation finding);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    Violation operator[](std::size_t index) const;
    std::string_view code(std::size_t index) const { return rules_[records_[index].rule].first; }
    std::size_t line(std::size_t index) const { return records_[index].line; }
    std::string_view message(std::size_t index) const { return rules_[records_[index].rule].second; }
    // A view of the kept detail, valid while this object is.
    std::optional<std::string_view> detail(std::size_t index) const;

    class Iterator {
    public:
        Iterator(const KeptFindings* findings, std::size_t index) : findings_(findings), index_(index) {}
        Violation operator*() const { return (*findings_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const KeptFindings* findings_;
        std::size_t index_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

private:
    using Position = decltype(Violation::line);
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Record {
        Position line;
        Position column;
        Position end_line;
        Position end_column;
        std::uint32_t rule;   // into rules_
        std::uint32_t detail; // into detail_ends_, or kNone
        std::uint32_t edits;  // into edits_, or kNone
    };

    std::uint32_t rule_of(const Violation& finding);

    std::string_view path_; // the findings' path, as the check entry had it
    std::vector<Record> records_;
    std::vector<std::pair<std::string_view, std::string_view>> rules_;
    std::size_t last_rule_ = 0;
    std::string details_;
    std::vector<std::size_t> detail_ends_; // where each detail ends in details_
    std::vector<EditList> edits_;
};

} // namespace kel::output
