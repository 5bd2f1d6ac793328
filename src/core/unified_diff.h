// Unified diffs between two versions of one text, as `git apply` and
// `patch -p1` read them.
#pragma once

#include <string>
#include <string_view>

namespace kel {

// The unified diff (three lines of context) that turns `before` into
// `after`, naming the file `a/{path}` and `b/{path}`; "" when the texts are
// equal. A leading "./" of `path` is left out. Lines are split after each "\n"; a last line without one is
// marked "\ No newline at end of file".
std::string unified_diff(std::string_view path, std::string_view before, std::string_view after);

} // namespace kel
