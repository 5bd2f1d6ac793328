// The Python front end: the Language record it hands to the core, and the
// run of one command line.
#pragma once

#include "core/cli.h"
#include "core/language.h"

namespace kel::py {

// Extensions, catalogue, default-on codes, check_file and apply_fixes.
const Language& python_language();

// Runs the command line through the core with the Python front end; the
// result is the exit status.
int run(const Cli& cli);

} // namespace kel::py
