// The port list on POSIX: the serial ports the system reports (through libserialport), each with
// its stable name under /dev/serial/by-id, then the running simulated receivers, so a bench can
// rehearse on the same numbers.
#include <libserialport.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "link/port_list.h"
#include "link/simulator_registry.h"

namespace stb {
namespace {

constexpr char SYSFS_TTY_FOLDER[] = "/sys/class/tty";

// The kernel driver bound to a tty's device ("ftdi_sio", "cdc_acm"), from sysfs; empty for a
// tty without a device of its own (a pseudo-terminal).
std::string DriverOf(const std::string& device) {
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::path(SYSFS_TTY_FOLDER) /
                                       std::filesystem::path(device).filename() / "device" /
                                       "driver";
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

std::vector<PortInfo> HardwarePorts() {
    std::vector<PortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK || list == nullptr) {
        return ports;
    }
    for (sp_port** p = list; *p != nullptr; ++p) {
        PortInfo info;
        info.device = sp_get_port_name(*p);
        info.stableName = StableNameOf(info.device);
        info.driver = DriverOf(info.device);
        // Ports without a known product are described by their own name, which says nothing.
        const char* description = sp_get_port_description(*p);
        if (description != nullptr &&
            description != std::filesystem::path(info.device).filename().string()) {
            info.description = description;
        }
        int vid = 0;
        int pid = 0;
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB &&
            sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
            char ids[16];
            std::snprintf(ids, sizeof ids, "%04x:%04x", vid & 0xFFFF, pid & 0xFFFF);
            info.usbIds = ids;
        }
        ports.push_back(std::move(info));
    }
    sp_free_port_list(list);
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
    return ports;
}

}  // namespace

std::string StableNameOf(const std::string& device, const std::string& folder) {
    std::error_code ec;
    const auto target = std::filesystem::canonical(device, ec);
    if (ec) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code entryError;
        if (std::filesystem::canonical(entry.path(), entryError) == target && !entryError) {
            names.push_back(entry.path().string());
        }
    }
    // One adapter may have several names (one per interface); the first is as good as any.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

PortInfo DescribePort(const std::string& device) {
    std::error_code ec;
    const auto target = std::filesystem::canonical(device, ec);
    for (PortInfo& port : ListPorts()) {
        std::error_code portError;
        if (port.device == device ||
            (!ec && std::filesystem::canonical(port.device, portError) == target && !portError)) {
            return port;
        }
    }
    return {};
}

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports = HardwarePorts();
    for (auto& sim : RunningSimulators()) {
        ports.push_back(std::move(sim));
    }
    if (ports.size() > static_cast<std::size_t>(MAX_PORT_COUNT)) {
        ports.resize(MAX_PORT_COUNT);
    }
    return ports;
}

}  // namespace stb
