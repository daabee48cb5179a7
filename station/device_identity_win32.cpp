// A device's identity on Windows, which compares device and file names without case: COM7,
// com7 and \\.\COM7 are one port; a path is one file whatever its case or spelling.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "station/station.h"

namespace stb {
namespace {

constexpr char DEVICE_PREFIX[] = "\\\\.\\";

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return text;
}

}  // namespace

std::string DeviceIdentity(const std::string& device) {
    const std::string name =
        device.rfind(DEVICE_PREFIX, 0) == 0 ? device.substr(sizeof DEVICE_PREFIX - 1) : device;
    // A name without a folder is the system's name of a device (COM7), as the port opens it.
    if (!name.empty() && name.find_first_of("\\/:") == std::string::npos) {
        return Upper(name);
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(device, error);
    if (error) {
        return Upper(device);
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return Upper((error ? absolute.lexically_normal() : resolved).string());
}

}  // namespace stb
