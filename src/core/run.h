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

// Writes to the process's standard output and standard error. Once a
// write to standard output fails (a full disk, a closed pipe) the rest of
// the output is dropped and the error is kept for the run to report.
class StdRunOutput final : public RunOutput {
public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    // The errno of the write to standard output that failed, or 0.
    int out_error() const { return out_error_; }

private:
    int out_error_ = 0;
};

// Runs the command line against the language front end and returns the
// exit status (0 or 1). Writes to the process's stdout and stderr.
int run(const Cli& cli, const Language& language);
int run(const Cli& cli, const Language& language, RunOutput& output);

} // namespace kel
