// What stands between a bay and its device: nothing, its absence (an adapter unplugged, a
// mistyped name), or a name that leads to something no serial line can run on (a file, a folder,
// a loop of links, a device that is not a serial port, one that is in use or forbidden).
#pragma once

#include <string>

namespace stb {

enum class DeviceTrouble { None, Absent, Unusable };

struct DeviceCheck {
    DeviceTrouble trouble = DeviceTrouble::None;
    std::string reason;  // Unusable: what is wrong with the device, in words a person can act on

    bool operator==(const DeviceCheck&) const = default;
};

// Whether anything is there under the name; opens nothing.
DeviceCheck CheckPresence(const std::string& device);
// Why an open of device failed, given the port's own reason for it.
DeviceCheck ExplainOpenFailure(const std::string& device, const std::string& openError);
// Opens device with the jobs' line settings and closes it again.
DeviceCheck CheckDevice(const std::string& device);

}  // namespace stb
