#include "core/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include <fmt/format.h>

namespace kel {
namespace {

constexpr std::size_t kContext = 3;
// Past this many differing lines the shortest edit is not searched for (the
// search's memory grows with the square of this number): the lines between
// the common start and end are matched up by a greedy walk instead.
constexpr std::ptrdiff_t kMaxSearchedEdits = 2000;
// How far the greedy walk looks for the lines to go on matching from: any
// mix of removed and added lines up to the first number, a run of only
// removed or only added lines up to the second.
constexpr std::size_t kResyncWindow = 8;
constexpr std::size_t kResyncRun = 256;

// The lines of `text`, each with its "\n" when it has one.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

enum class Op : char { Equal = ' ', Delete = '-', Insert = '+' };

// The shortest edit script from a to b (Myers' greedy search, the frontier
// of each step kept for the walk back), appended to `ops`; false when it
// would take more than kMaxSearchedEdits edits.
bool shortest_edit(std::span<const std::string_view> a, std::span<const std::string_view> b, std::vector<Op>& ops) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t limit = std::min(n + m, kMaxSearchedEdits);
    // frontier[d][k + d]: the furthest x reached on diagonal k in d edits.
    std::vector<std::vector<std::ptrdiff_t>> frontier;
    std::vector<std::ptrdiff_t> previous;
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= limit && found < 0; ++d) {
        std::vector<std::ptrdiff_t> current(static_cast<std::size_t>(2 * d + 1));
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            const auto at = [&](std::ptrdiff_t diagonal) { return previous[static_cast<std::size_t>(diagonal + d - 1)]; };
            std::ptrdiff_t x;
            if (d == 0) {
                x = 0;
            } else if (k == -d || (k != d && at(k - 1) < at(k + 1))) {
                x = at(k + 1);
            } else {
                x = at(k - 1) + 1;
            }
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            current[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) found = d;
        }
        frontier.push_back(current);
        previous = std::move(current);
    }
    if (found < 0) return false;

    std::vector<Op> reversed;
    std::ptrdiff_t x = n;
    std::ptrdiff_t y = m;
    for (std::ptrdiff_t d = found; d > 0; --d) {
        const std::vector<std::ptrdiff_t>& before = frontier[static_cast<std::size_t>(d - 1)];
        const auto at = [&](std::ptrdiff_t diagonal) { return before[static_cast<std::size_t>(diagonal + d - 1)]; };
        const std::ptrdiff_t k = x - y;
        const bool inserted = k == -d || (k != d && at(k - 1) < at(k + 1));
        const std::ptrdiff_t previous_k = inserted ? k + 1 : k - 1;
        const std::ptrdiff_t previous_x = at(previous_k);
        const std::ptrdiff_t previous_y = previous_x - previous_k;
        // The diagonal run after the edit, then the edit itself.
        const std::ptrdiff_t run_start_x = inserted ? previous_x : previous_x + 1;
        while (x > run_start_x) {
            reversed.push_back(Op::Equal);
            --x;
            --y;
        }
        reversed.push_back(inserted ? Op::Insert : Op::Delete);
        x = previous_x;
        y = previous_y;
    }
    while (x > 0) {
        reversed.push_back(Op::Equal);
        --x;
    }
    ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
    return true;
}

// An edit script from a to b in time linear in their lengths (times the
// windows): equal lines are kept, and at a difference the walk goes on
// from the nearest place where two lines in a row match again (or both
// texts end), within the windows; when there is none, one line of each is
// replaced. Not the shortest script, but close to it for changes that lie
// apart, as a fix's do, and always one that turns a into b.
void greedy_edit(std::span<const std::string_view> a, std::span<const std::string_view> b, std::vector<Op>& ops) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const auto matches_at = [&](std::size_t i, std::size_t j) {
        if (i >= n || j >= m || a[i] != b[j]) return false;
        if (i + 1 == n || j + 1 == m) return i + 1 == n && j + 1 == m;
        return a[i + 1] == b[j + 1];
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            ops.push_back(Op::Equal);
            ++i;
            ++j;
            continue;
        }
        std::size_t removed = 0;
        std::size_t added = 0;
        bool found = false;
        for (std::size_t d = 1; d <= kResyncWindow && !found; ++d) {
            for (std::size_t di = 0; di <= d && !found; ++di) {
                if (matches_at(i + di, j + d - di)) {
                    removed = di;
                    added = d - di;
                    found = true;
                }
            }
        }
        for (std::size_t d = kResyncWindow + 1; d <= kResyncRun && !found; ++d) {
            if (matches_at(i, j + d)) {
                added = d;
                found = true;
            } else if (matches_at(i + d, j)) {
                removed = d;
                found = true;
            }
        }
        if (!found) {
            removed = 1;
            added = 1;
        }
        ops.insert(ops.end(), removed, Op::Delete);
        ops.insert(ops.end(), added, Op::Insert);
        i += removed;
        j += added;
    }
    ops.insert(ops.end(), n - i, Op::Delete);
    ops.insert(ops.end(), m - j, Op::Insert);
}

void append_line(std::string& out, char prefix, std::string_view line) {
    out += prefix;
    out += line;
    if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// A hunk range: the start line, or the line before an empty range.
std::string range_text(std::size_t start, std::size_t count) {
    return fmt::format("{},{}", count == 0 ? start : start + 1, count);
}

// A file name on a "---" or "+++" line, as `git apply` and `patch` read it
// back: in double quotes with C escapes (octal for bytes outside printable
// ASCII) when it holds a quote, a backslash or such a byte; followed by a
// tab when it holds a space, which then does not end the name.
std::string header_name(std::string_view prefix, std::string_view path) {
    const std::string name = std::string(prefix) + std::string(path);
    const bool quoted = std::any_of(name.begin(), name.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 || byte >= 0x7F || ch == '"' || ch == '\\';
    });
    if (!quoted) return name.find(' ') == std::string::npos ? name : name + "\t";
    std::string out = "\"";
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                out += fmt::format("\\{:03o}", byte);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace

std::string unified_diff(std::string_view path, std::string_view before, std::string_view after) {
    if (before == after) return {};
    const std::vector<std::string_view> a = split_lines(before);
    const std::vector<std::string_view> b = split_lines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<Op> ops(prefix, Op::Equal);
    const std::span<const std::string_view> middle_a(a.data() + prefix, a.size() - prefix - suffix);
    const std::span<const std::string_view> middle_b(b.data() + prefix, b.size() - prefix - suffix);
    if (!shortest_edit(middle_a, middle_b, ops)) greedy_edit(middle_a, middle_b, ops);
    ops.insert(ops.end(), suffix, Op::Equal);

    // `git apply` refuses a name with a "./" component.
    while (path.starts_with("./")) path.remove_prefix(2);
    std::string out = "--- " + header_name("a/", path) + "\n+++ " + header_name("b/", path) + "\n";
    // Walk the script hunk by hunk: a hunk takes in every change that is
    // within twice the context of the one before.
    std::size_t i = 0;
    std::size_t old_line = 0; // lines of `before` passed, at ops[i]
    std::size_t new_line = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::Equal) {
            ++i;
            ++old_line;
            ++new_line;
            continue;
        }
        const std::size_t lead = std::min(kContext, old_line);
        std::size_t start = i - lead;
        std::size_t end = i; // one past the hunk's last change
        std::size_t scan = i;
        while (scan < ops.size()) {
            if (ops[scan] != Op::Equal) {
                end = ++scan;
                continue;
            }
            std::size_t equal_run = 0;
            while (scan + equal_run < ops.size() && ops[scan + equal_run] == Op::Equal) ++equal_run;
            if (scan + equal_run == ops.size() || equal_run > 2 * kContext) break;
            scan += equal_run;
        }
        const std::size_t stop = std::min(ops.size(), end + kContext);
        std::size_t old_count = 0;
        std::size_t new_count = 0;
        for (std::size_t j = start; j < stop; ++j) {
            if (ops[j] != Op::Insert) ++old_count;
            if (ops[j] != Op::Delete) ++new_count;
        }
        const std::size_t old_start = old_line - lead;
        const std::size_t new_start = new_line - lead;
        out += fmt::format("@@ -{} +{} @@\n", range_text(old_start, old_count), range_text(new_start, new_count));
        std::size_t old_index = old_start;
        std::size_t new_index = new_start;
        for (std::size_t j = start; j < stop; ++j) {
            switch (ops[j]) {
            case Op::Equal: append_line(out, ' ', a[old_index++]); ++new_index; break;
            case Op::Delete: append_line(out, '-', a[old_index++]); break;
            case Op::Insert: append_line(out, '+', b[new_index++]); break;
            }
        }
        old_line = old_index;
        new_line = new_index;
        i = stop;
    }
    return out;
}

} // namespace kel
