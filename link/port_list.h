// Which serial devices the port numbers of the setup page and the command line stand for: the
// ports present, then the simulated receivers that are running. Item k is port number k + 1.
// A port may also be opened by its stable name, which follows the adapter wherever it is
// plugged in.
#pragma once

#include <string>
#include <vector>

namespace stb {

inline constexpr int MAX_PORT_COUNT = 32;
inline constexpr char SERIAL_BY_ID_FOLDER[] = "/dev/serial/by-id";

struct PortInfo {
    std::string device;       // path to open
    std::string stableName;   // its link under SERIAL_BY_ID_FOLDER, else empty
    std::string description;  // what the system says the port is, empty when it says nothing
    std::string usbIds;       // "vvvv:pppp" for USB adapters, else empty
    std::string driver;       // the kernel driver or Windows service serving it, else empty
    bool simulated = false;   // a link of a running simulated receiver
};

// At most MAX_PORT_COUNT entries: hardware first, then simulators, each sorted by device.
std::vector<PortInfo> ListPorts();

// The port list's entry for device, also when it is named another way (a stable link, a
// symbolic link, \\.\COM7 or com7 for COM7); an entry with an empty device when it is not
// listed.
PortInfo DescribePort(const std::string& device);

// The device that port number n (1-based) stands for, or empty when there is none.
std::string DeviceForPortNumber(int portNumber);

// The folder in which simulated receivers register and place their default device links; empty
// where none can run (Windows).
std::string SimulatorLinkFolder();

// The first link in folder that leads to device, or empty when none does (always, on Windows,
// whose port names are stable already).
std::string StableNameOf(const std::string& device,
                         const std::string& folder = SERIAL_BY_ID_FOLDER);

}  // namespace stb
