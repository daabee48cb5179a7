// `stbflash ports`: the serial ports present and the simulated receivers running, numbered as
// the setup page's port list and --port number them, in aligned columns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_events.h"
#include "link/port_list.h"

namespace stb::cli {
namespace {

// Prints the ports that ListPorts returns, either as one JSON result line or as a text table. Both
// forms number them from 1 in the order of that list. The table's rows are gathered before
// anything is printed, because a column's width is known only once all rows have been seen.
// Finding no ports is still a success.
constexpr char NONE[] = "-";
constexpr std::size_t COLUMNS = 5;

int PrintJson(const std::vector<PortInfo>& ports) {
    JsonObject list = JsonObject::array();
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortInfo& port = ports[k];
        list.push_back({{"number", k + 1},
                        {"device", port.device},
                        {"stableName", port.stableName},
                        {"usb", port.usbIds},
                        {"description", port.description},
                        {"simulated", port.simulated}});
    }
    JsonObject result =
        ResultObject("ports", EXIT_OK, std::to_string(ports.size()) + " ports", "", "");
    // Added after the shared result keys, so it comes last on the line; with no ports it is an
    // empty array.
    result["ports"] = list;
    WriteJsonLine(std::cout, result);
    return EXIT_OK;
}

int RunPorts(bool json) {
    const std::vector<PortInfo> ports = ListPorts();
    if (json) {
        return PrintJson(ports);
    }
    if (ports.empty()) {
        std::printf("No serial ports found.\n");
        return EXIT_OK;
    }
    using Row = std::array<std::string, COLUMNS>;
    std::vector<Row> rows{{"#", "device", "stable name", "usb", "description"}};
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortInfo& port = ports[k];
        // An empty cell is shown as a dash, so that a gap in the middle of a row is not mistaken
        // for padding.
        auto shown = [](const std::string& text) { return text.empty() ? NONE : text; };
        rows.push_back({std::to_string(k + 1), port.device, shown(port.stableName),
                        shown(port.usbIds), port.description});
    }
    std::array<std::size_t, COLUMNS> widths{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < COLUMNS; ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < COLUMNS; ++c) {
            line += row[c];
            if (c + 1 < COLUMNS) {
                // Fills up to the widest cell and adds two spaces: "device" in a column 12 wide
                // gets 12 - 6 + 2 = 8. The last column gets none.
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        // An empty description would leave the padding of the column before it at the end of the
        // line.
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
    return EXIT_OK;
}

}  // namespace

void AddPortsCommand(CLI::App& app, CommandAction& action) {
    // Where no simulated receiver can run (Windows), the help does not speak of them.
    CLI::App* ports = app.add_subcommand(
        "ports", SimulatorLinkFolder().empty()
                     ? "List the serial ports"
                     : "List the serial ports and the running simulated receivers");
    auto json = std::make_shared<bool>(false);
    ports->add_flag("--json", *json, "Print the list as one JSON object (README)");
    ports->callback([&action, json] { action = [json] { return RunPorts(*json); }; });
}

}  // namespace stb::cli
