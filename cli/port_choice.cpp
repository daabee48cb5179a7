// A port given as a device or as a number of the port list.
#include "cli/port_choice.h"

#include <filesystem>
#include <system_error>

#include "cli/exit_codes.h"
#include "link/port_list.h"

namespace stb::cli {

// Settles what a --port value means before a job opens anything. Blank names are turned away while
// the command line is parsed. ChoosePort then fills in the device and returns the text to show,
// and an empty device left by it is what RefuseUnlistedPort later turns into a refusal.
std::string PortNameProblem(const std::string& port) {
    // Left to the port choice, an empty name would open the first serial port.
    return port.find_first_not_of(" \t\r\n") == std::string::npos
               ? std::string("the port must not be empty")
               : std::string();
}

void AddPortOption(CLI::App& command, std::string& port) {
    command
        .add_option("--port", port,
                    "Serial device, or a port number as `stbflash ports` lists them (a file of "
                    "that name wins)")
        ->required()
        ->check(PortNameProblem, "PORT");
}

std::string ChoosePort(const std::string& port, JobChoices& page) {
    std::error_code ec;
    // At most two digits count as a number, which also keeps stoi from overflowing: 12 is looked
    // up in the port list, while 123 is taken as a device path. The error code keeps a failed file
    // check from throwing.
    const bool number = !port.empty() && port.size() <= 2 &&
                        port.find_first_not_of("0123456789") == std::string::npos &&
                        !std::filesystem::exists(port, ec);
    if (!number) {
        page.portDevice = port;
        return port;
    }
    const int portNumber = std::stoi(port);
    // The list counts from 1 and the index from 0, so port 3 has index 2.
    page.portIndex = portNumber - 1;
    page.portDevice = DeviceForPortNumber(portNumber);
    const std::string said = "port " + port + " of `stbflash ports`";
    return page.portDevice.empty() ? said + " (none is listed there)"
                                   : said + ": " + page.portDevice;
}

std::optional<JobSummary> RefuseUnlistedPort(const std::string& port, const JobChoices& page) {
    if (!page.portDevice.empty()) {
        return std::nullopt;
    }
    const std::size_t listed = ListPorts().size();
    return JobSummary{
        EXIT_REJECTED, "there is no port " + port + " in `stbflash ports`",
        listed == 0 ? "it lists none"
                    : "it lists " + std::to_string(listed) + (listed == 1 ? " port" : " ports"),
        "give a number that `stbflash ports` lists, or the device's path"};
}

}  // namespace stb::cli
