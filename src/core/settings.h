// `--show-settings`: the resolved configuration of a run as text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/config.h"

namespace kel {

// The configuration file used (or that there is none) and every resolved
// setting, as a TOML document: the keys of a configuration file with the
// command line folded in and the defaults filled in, and `rules`, the codes
// of `catalogue` that are reported (before any per-file ignores).
std::string describe_settings(const Config& config, std::span<const std::string_view> default_codes,
                              std::span<const std::string_view> catalogue);

} // namespace kel
