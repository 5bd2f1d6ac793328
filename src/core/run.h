// The whole run of one command line: docs output, lint loop or fix loop.
#pragma once

#include <string_view>

#include "core/cli.h"
#include "core/language.h"

namespace kel {

// Where a run writes its standard output and standard error.
class RunOutput {
public:
    virtual ~RunOutput() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
};

// Writes to the process's standard output and standard error.
class StdRunOutput final : public RunOutput {
public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
};

// Runs the command line against the language front end and returns the
// exit status (0 or 1). Writes to the process's stdout and stderr.
int run(const Cli& cli, const Language& language);
int run(const Cli& cli, const Language& language, RunOutput& output);

} // namespace kel
