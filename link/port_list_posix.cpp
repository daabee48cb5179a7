// The port list on POSIX: the serial ports the system reports (through libserialport), then the
// device links of running simulated receivers, so a bench can rehearse on the same numbers.
#include <libserialport.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "link/port_list.h"

namespace stb {
namespace {

std::vector<PortInfo> HardwarePorts() {
    std::vector<PortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK || list == nullptr) {
        return ports;
    }
    for (sp_port** p = list; *p != nullptr; ++p) {
        PortInfo info;
        info.device = sp_get_port_name(*p);
        if (const char* description = sp_get_port_description(*p)) {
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

std::vector<PortInfo> SimulatorPorts() {
    std::vector<PortInfo> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SimulatorLinkFolder(), ec)) {
        std::error_code linkError;
        if (!entry.is_symlink(linkError)) {
            continue;
        }
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (linkError || !std::filesystem::exists(target, linkError)) {
            continue;  // a simulator that has ended without removing its link
        }
        PortInfo info;
        info.device = entry.path().string();
        info.description = "simulated receiver on " + target.string();
        info.simulated = true;
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
    return ports;
}

}  // namespace

std::string SimulatorLinkFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            return std::string(runtime) + "/stbsim";
        }
    }
    return "/tmp/stbsim-" + std::to_string(getuid());
}

std::vector<PortInfo> ListPorts() {
    std::vector<PortInfo> ports = HardwarePorts();
    for (auto& sim : SimulatorPorts()) {
        ports.push_back(std::move(sim));
    }
    if (ports.size() > static_cast<std::size_t>(MAX_PORT_COUNT)) {
        ports.resize(MAX_PORT_COUNT);
    }
    return ports;
}

std::string DeviceForPortNumber(int portNumber) {
    if (portNumber < 1 || portNumber > MAX_PORT_COUNT) {
        return {};
    }
    const auto ports = ListPorts();
    const auto index = static_cast<std::size_t>(portNumber - 1);
    return index < ports.size() ? ports[index].device : std::string{};
}

}  // namespace stb
