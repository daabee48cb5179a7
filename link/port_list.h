// Which serial devices the port numbers of the setup page and the command line stand for: the
// ports present, then the simulated receivers that are running. Item k is port number k + 1.
#pragma once

#include <string>
#include <vector>

namespace stb {

inline constexpr int MAX_PORT_COUNT = 32;

struct PortInfo {
    std::string device;       // path to open
    std::string description;  // what the system says the port is
    std::string usbIds;       // "vvvv:pppp" for USB adapters, else empty
    bool simulated = false;   // a link of a running simulated receiver
};

// At most MAX_PORT_COUNT entries: hardware first, then simulators, each sorted by device.
std::vector<PortInfo> ListPorts();

// The device that port number n (1-based) stands for, or empty when there is none.
std::string DeviceForPortNumber(int portNumber);

// The folder in which simulated receivers place their device links.
std::string SimulatorLinkFolder();

}  // namespace stb
