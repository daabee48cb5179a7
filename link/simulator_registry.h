// Where running simulated receivers are found: each program registers itself with a small file
// in the per-user simulator folder (its device and its link, wherever that link is), removed
// when it ends; the port list reads these and the links placed in the folder itself. POSIX
// only: the simulator and the POSIX port list use it.
#pragma once

#include <string>
#include <vector>

#include "link/port_list.h"

namespace stb {

// Registers one running simulator for as long as the object lives.
class SimulatorRegistration {
  public:
    // device: the simulator's own device; link: the path it is known by (registered as a whole
    // path, so that it is listed alike from every folder), or empty; generation: a word for the
    // port list ("packet", "echo").
    SimulatorRegistration(const std::string& device, const std::string& link,
                          const std::string& generation);
    ~SimulatorRegistration();
    SimulatorRegistration(const SimulatorRegistration&) = delete;
    SimulatorRegistration& operator=(const SimulatorRegistration&) = delete;

    // Empty once registered, else why not.
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string error_;
};

// The simulators running now, sorted by the path to open: registered ones (by their link when
// it still leads to their device) and links in the folder that lead to a device. Registrations
// of ended programs and dangling links are passed over.
std::vector<PortInfo> RunningSimulators();

}  // namespace stb
