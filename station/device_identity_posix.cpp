// A device's identity on POSIX: the path its name leads to, links and "./" resolved.
#include <filesystem>
#include <system_error>

#include "station/station.h"

namespace stb {

std::string DeviceIdentity(const std::string& device) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(device, error);
    if (error) {
        return device;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : resolved).string();
}

}  // namespace stb
