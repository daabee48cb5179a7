// Tells an absent device from one that is there but cannot carry a line, by what its name leads
// to and by an open as a job would make it.
#include "job/device_check.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "job/device_presence.h"
#include "link/serial_port.h"

namespace stb {
namespace {

// Sorts a device name into no trouble, absent or unusable, with a reason for the last. CheckDevice
// looks for the name before trying to open it, and passes a failed open to ExplainOpenFailure.
// That looks for the name again, so a device that vanished in between is reported as absent.
DeviceCheck Unusable(std::string reason) {
    return {DeviceTrouble::Unusable, std::move(reason)};
}

}  // namespace

DeviceCheck CheckPresence(const std::string& device) {
    std::error_code error;
    if (DeviceNamed(device, error)) {
        return {};
    }
    // A loop means the name exists but leads nowhere, so it is unusable; other lookup errors count
    // as absent.
    if (error == std::errc::too_many_symbolic_link_levels) {
        return Unusable(device + " is a loop of links, not a serial port");
    }
    return {DeviceTrouble::Absent, ""};
}

DeviceCheck ExplainOpenFailure(const std::string& device, const std::string& openError) {
    const DeviceCheck presence = CheckPresence(device);
    if (presence.trouble != DeviceTrouble::None) {
        return presence;
    }
    std::error_code error;
    // status follows links, so a link to a folder is called a folder. If it fails, the type
    // matches neither case and the port's own reason is used.
    switch (std::filesystem::status(device, error).type()) {
        case std::filesystem::file_type::regular:
            return Unusable(device + " is a file, not a serial port");
        case std::filesystem::file_type::directory:
            return Unusable(device + " is a folder, not a serial port");
        default:
            break;
    }
    return Unusable(openError.empty() ? device + " cannot be opened" : openError);
}

DeviceCheck CheckDevice(const std::string& device) {
    const DeviceCheck presence = CheckPresence(device);
    if (presence.trouble != DeviceTrouble::None) {
        return presence;
    }
    SerialPort port;
    if (port.OpenDevice(device, JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS)) {
        port.Close();
        return {};
    }
    return ExplainOpenFailure(device, port.LastOpenError());
}

}  // namespace stb
