// A device is present when its path leads somewhere.
#include <filesystem>

#include "job/device_presence.h"

namespace stb {

bool DeviceNamed(const std::string& device, std::error_code& error) {
    return std::filesystem::exists(device, error);
}

}  // namespace stb
