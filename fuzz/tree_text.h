// A position-free text form of a syntax tree, for comparing the trees of
// two texts that should differ only in layout.
#pragma once

#include <string>
#include <string_view>

#include "python/syntax/ast.h"

namespace kel::fuzz {

// Every node with its kind, its attributes (names, operators, contexts,
// flags, decoded string values) and its children, field by field, with
// absent children marked; no offsets, lines or columns. `source` is the
// text the module was parsed from.
std::string tree_text(const py::Module& module, std::string_view source);

} // namespace kel::fuzz
