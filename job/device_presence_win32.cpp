// A COM port is present while the system maps its DOS device name; any other name is a path.
#include <windows.h>

#include <filesystem>

#include "common/windows_text.h"
#include "job/device_presence.h"

namespace stb {
namespace {

constexpr char DEVICE_PREFIX[] = "\\\\.\\";
constexpr DWORD TARGET_CHARS = 1024;

}  // namespace

bool DeviceNamed(const std::string& device, std::error_code& error) {
    const std::string name =
        device.rfind(DEVICE_PREFIX, 0) == 0 ? device.substr(sizeof DEVICE_PREFIX - 1) : device;
    wchar_t target[TARGET_CHARS] = {};
    if (name.find_first_of("\\/:") == std::string::npos &&
        QueryDosDeviceW(WideFromUtf8(name).c_str(), target, TARGET_CHARS) != 0) {
        return true;
    }
    return std::filesystem::exists(WideFromUtf8(device), error);
}

}  // namespace stb
