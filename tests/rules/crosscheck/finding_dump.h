// The one line format of raw findings that the corpus tools write and the
// Python cross-checks read:
//
//   path:line:column: CODE message [detail]
//
// the " [detail]" only for a finding with a detail, in which backslashes,
// line feeds, carriage returns and tabs are written as \\, \n, \r and \t
// so that a finding stays on one line (reference_common.py's escape()).
#pragma once

#include <string>

#include "core/violation.h"

namespace kel::testing {

inline std::string escape_detail(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One finding's line, with its line feed.
inline std::string dump_line(const Violation& v) {
    std::string line = std::string(v.path) + ":" + std::to_string(v.line) + ":" + std::to_string(v.column) + ": " +
                       std::string(v.code) + " " + std::string(v.message);
    if (v.detail) line += " [" + escape_detail(*v.detail) + "]";
    return line + "\n";
}

} // namespace kel::testing
