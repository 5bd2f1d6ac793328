#include "python/rules/util/modules.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/byte_scan.h"
#include "python/syntax/line_map.h"

namespace kel::rules {

namespace {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t min = 0;
        std::uint32_t code = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Calls `visit` with every component of `path` between separators, skipping
// empty ones (repeated or trailing separators) and ".".
template <class Visit>
void for_each_component(std::string_view path, Visit visit) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view part = path.substr(pos, next - pos);
        if (!part.empty() && part != ".") visit(part);
        pos = next + 1;
    }
}

// The path's last component, empty when there is none: a path ending in
// ".." or made only of separators and "." has no file name.
std::string_view file_name(std::string_view path) {
    std::string_view last;
    for_each_component(path, [&](std::string_view part) { last = part; });
    return last == ".." ? std::string_view() : last;
}

bool is_test_file_name(std::string_view name) {
    if (name.size() <= 4 || !is_valid_utf8(name)) return false;
    if (name.starts_with("test_")) return true;
    return name.size() >= 8 && name.ends_with("_test.py");
}

// The number of "\n" bytes in `text`.
std::uint64_t count_line_feeds(std::string_view text) { return byte_scan::count_byte(text.data(), text.size(), '\n'); }

// count_lines(source), read off the text's line index when there is one:
// without a "\r" its lines start at 0 and after each "\n", which is the
// count of "\n" bytes plus one.
std::uint64_t line_count_of(std::string_view source, const py::LineMap* lines) {
    if (source.empty()) return 0;
    if (lines == nullptr || lines->has_carriage_return()) return count_lines(source);
    return lines->line_count() - (source.back() == '\n' ? 1 : 0);
}

} // namespace

bool is_test_module(std::string_view path) {
    if (is_test_file_name(file_name(path))) return true;
    // Walking up through the parents visits the last component of every
    // prefix of the path, which is every component in turn.
    bool found = false;
    for_each_component(path, [&](std::string_view part) { found = found || part == "tests"; });
    return found;
}

std::uint64_t count_lines(std::string_view source) {
    if (source.empty()) return 0;
    const std::uint64_t newlines = count_line_feeds(source);
    return source.back() == '\n' ? newlines : newlines + 1;
}

Violations check_line_limit(std::string_view path, std::string_view source, std::uint64_t limit,
                            std::string_view code, std::string_view message, const py::LineMap* shared_lines) {
    const std::uint64_t count = line_count_of(source, shared_lines);
    if (count <= limit) return {};
    // count > limit, so limit + 1 cannot overflow and is a line of the text.
    std::optional<py::LineMap> own_lines;
    const py::LineMap& lines = shared_lines != nullptr ? *shared_lines : own_lines.emplace(source);
    const std::uint32_t offset = lines.start_of_line(static_cast<std::size_t>(limit + 1), source);
    const auto [line, column] = lines.position_of(offset, source);
    // The finding covers the lines past the limit, to the end of the text.
    const auto [end_line, end_column] = lines.position_of(static_cast<std::uint32_t>(source.size()), source);
    Violations found;
    found.push_back(Violation{
        .path = path,
        .detail = std::to_string(count) + " lines, limit " + std::to_string(limit),
        .code = code,
        .message = message,
        .line = to_position(line),
        .column = to_position(column),
        .end_line = to_position(end_line),
        .end_column = to_position(end_column),
        .edits = {},
    });
    return found;
}

} // namespace kel::rules
