// Suppression comments: `# nokel`, `# nokel: CODES`, `# kel: noqa` and
// `# kel: noqa: CODES`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/violation.h"

namespace kel {

class Suppressions {
public:
    // False when no comment of `source` can be a directive: every directive
    // holds "kel" (in any ASCII case), so a text without it needs no scan
    // of its comments.
    static bool may_hold_directives(std::string_view source);

    // Records one comment: its text from the first "#" to the end of the
    // comment (no line break), and the 1-based line of its first character.
    // A directive opens the comment or follows a later "#" in it, and runs
    // to the next "#"; the rest of a comment is ignored.
    void record(std::string_view comment_text, std::size_t line);

    // Returns the findings that no recorded directive silences, in order.
    Violations filter(Violations violations) const;

    // Codes (upper case) silenced in the whole file.
    const std::unordered_set<std::string>& file_codes() const { return file_codes_; }
    // Lines on which every finding is silenced.
    const std::unordered_set<std::size_t>& line_all() const { return line_all_; }
    // Line -> codes (upper case) silenced on that line.
    const std::unordered_map<std::size_t, std::unordered_set<std::string>>& line_codes() const {
        return line_codes_;
    }
    // Every finding of the file is silenced.
    bool whole_file() const { return whole_file_; }

private:
    // One "#"-separated piece of a comment, without its "#".
    void record_directive(std::string_view text, std::size_t line);

    std::unordered_set<std::string> file_codes_;
    std::unordered_set<std::size_t> line_all_;
    std::unordered_map<std::size_t, std::unordered_set<std::string>> line_codes_;
    bool whole_file_ = false;
};

} // namespace kel
