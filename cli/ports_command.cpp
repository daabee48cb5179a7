// `stbflash ports`: the serial ports present and the simulated receivers running, numbered as
// the setup page's port list and --port number them.
#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "link/port_list.h"

namespace stb::cli {
namespace {

int RunPorts() {
    const std::vector<PortInfo> ports = ListPorts();
    if (ports.empty()) {
        std::printf("No serial ports found.\n");
        return EXIT_OK;
    }
    std::printf("%-4s %-28s %-9s %s\n", "#", "device", "usb", "description");
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortInfo& port = ports[k];
        const std::string description =
            port.simulated
                ? "simulated receiver" +
                      (port.description.empty() ? std::string() : " (" + port.description + ")")
                : port.description;
        std::printf("%-4zu %-28s %-9s %s\n", k + 1, port.device.c_str(),
                    port.usbIds.empty() ? "-" : port.usbIds.c_str(), description.c_str());
    }
    return EXIT_OK;
}

}  // namespace

void AddPortsCommand(CLI::App& app, CommandAction& action) {
    CLI::App* ports =
        app.add_subcommand("ports", "List the serial ports and the running simulated receivers");
    ports->callback([&action] { action = [] { return RunPorts(); }; });
}

}  // namespace stb::cli
