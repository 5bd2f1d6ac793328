// Compiled glob patterns matched against file names and absolute paths.
#pragma once

#include <memory>
#include <string>

namespace kel {

// One compiled glob: a name matcher (the glob as written) and a full-path
// matcher (the glob anchored at its base directory).
class PathPattern {
public:
    // Filled in by the core's glob module.
    struct Impl;
    std::shared_ptr<const Impl> impl;
};

} // namespace kel
