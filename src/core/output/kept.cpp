/*
 * Packs one file's findings into small records plus shared side tables, and puts a whole finding
 * together again on each read. Adding appends to the tables and stores their indices in the
 * record; reading follows those indices back, so entries must keep their places.
 */
#include "core/output/kept.h"

namespace kel::output {

KeptFindings::KeptFindings(Violations findings) {
    std::size_t detail_bytes = 0;
    for (const Violation& finding : findings) detail_bytes += finding.detail ? finding.detail->size() : 0;
    // The detail bytes are summed before the findings are moved from, so that one reservation
    // covers them all.
    reserve(findings.size(), detail_bytes);
    for (Violation& finding : findings) push_back(std::move(finding));
}

void KeptFindings::reserve(std::size_t count, std::size_t detail_bytes) {
    records_.reserve(records_.size() + count);
    details_.reserve(details_.size() + detail_bytes);
}

// Pairs match by address and length, not by bytes: equal texts at two addresses get two entries,
// which read back the same. The entries are views, so the texts must outlive this object.
std::uint32_t KeptFindings::rule_of(const Violation& finding) {
    // The texts are static and come in runs: most findings are of the last
    // pair, and the same texts are mostly the same addresses.
    const auto same = [&](const std::pair<std::string_view, std::string_view>& rule) {
        return rule.first.data() == finding.code.data() && rule.first.size() == finding.code.size() &&
               rule.second.data() == finding.message.data() && rule.second.size() == finding.message.size();
    };
    if (last_rule_ < rules_.size() && same(rules_[last_rule_])) return static_cast<std::uint32_t>(last_rule_);
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (same(rules_[i])) return static_cast<std::uint32_t>(last_rule_ = i);
    }
    rules_.emplace_back(finding.code, finding.message);
    last_rule_ = rules_.size() - 1;
    return static_cast<std::uint32_t>(last_rule_);
}

void KeptFindings::push_back(Violation finding) {
    // The first finding's path stands for all: operator[] gives it to each finding read back.
    if (records_.empty()) path_ = finding.path;
    Record record{finding.line, finding.column, finding.end_line, finding.end_column, rule_of(finding), kNone, kNone};
    if (finding.detail) {
        // An empty detail still gets an entry, which keeps it distinct from none.
        details_ += *finding.detail;
        record.detail = static_cast<std::uint32_t>(detail_ends_.size());
        detail_ends_.push_back(details_.size());
    }
    if (!finding.edits.empty()) {
        record.edits = static_cast<std::uint32_t>(edits_.size());
        edits_.push_back(std::move(finding.edits));
    }
    records_.push_back(record);
}

std::optional<std::string_view> KeptFindings::detail(std::size_t index) const {
    const std::uint32_t detail = records_[index].detail;
    if (detail == kNone) return std::nullopt;
    // With details "ab" and "cde" the ends are 2 and 5: detail 1 starts at 2 and is 5 - 2 = 3
    // bytes long.
    const std::size_t start = detail == 0 ? 0 : detail_ends_[detail - 1];
    return std::string_view(details_).substr(start, detail_ends_[detail] - start);
}

Violation KeptFindings::operator[](std::size_t index) const {
    const Record& record = records_[index];
    Violation finding;
    finding.path = path_;
    if (const std::optional<std::string_view> text = detail(index)) finding.detail.emplace(*text);
    finding.code = rules_[record.rule].first;
    finding.message = rules_[record.rule].second;
    finding.line = record.line;
    finding.column = record.column;
    finding.end_line = record.end_line;
    finding.end_column = record.end_column;
    if (record.edits != kNone) finding.edits = edits_[record.edits];
    return finding;
}

} // namespace kel::output
