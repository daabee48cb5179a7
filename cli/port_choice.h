// The --port option of the job subcommands and how a port given is taken: a device path, or a
// number of the port list.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/job_summary.h"
#include "job/job_state.h"

namespace stb::cli {

// Why a port as given cannot be taken, or empty when it can: a blank name, which the port choice
// would take for the first serial port. The rule of every --port, a station's bays' as well.
std::string PortNameProblem(const std::string& port);

// The required --port option of upgrade, dump and verify; a port that PortNameProblem refuses is
// a usage error.
void AddPortOption(CLI::App& command, std::string& port);

// A number n stands for port n of the port list (as `stbflash ports` numbers them) unless a file
// of that name exists; anything else for a device path. The port list's device is taken at once,
// so the job opens the port the person was told of. Returns that telling: "port 3 of `stbflash
// ports`: /dev/ttyUSB0", or the device path itself.
std::string ChoosePort(const std::string& port, JobChoices& page);

// After ChoosePort: the refusal of a port number at which the port list has nothing, so that
// there is nothing to open; none when the port names a device.
std::optional<JobSummary> RefuseUnlistedPort(const std::string& port, const JobChoices& page);

}  // namespace stb::cli
