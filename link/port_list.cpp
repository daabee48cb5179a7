// Port numbers to devices, over whichever port list the platform gives.
#include "link/port_list.h"

namespace stb {

std::string DeviceForPortNumber(int portNumber) {
    if (portNumber < 1 || portNumber > MAX_PORT_COUNT) {
        return {};
    }
    const auto ports = ListPorts();
    const auto index = static_cast<std::size_t>(portNumber - 1);
    return index < ports.size() ? ports[index].device : std::string{};
}

}  // namespace stb
