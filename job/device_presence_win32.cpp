// A COM port is present while the system maps its DOS device name and what is behind the name
// answers as a serial port; any other name is a path.
#include <windows.h>

#include <filesystem>

#include "common/windows_text.h"
#include "job/device_presence.h"

namespace stb {
namespace {

constexpr char DEVICE_PREFIX[] = "\\\\.\\";
constexpr DWORD TARGET_CHARS = 1024;

// Asked through a handle without read or write access, which only queries the device: a port
// another program holds is there all the same. Wine keeps the name of a port whose device has
// gone, and its handle then knows no serial call (ERROR_INVALID_FUNCTION).
bool PortAnswers(const std::string& name) {
    const HANDLE handle = CreateFileW(WideFromUtf8(DEVICE_PREFIX + name).c_str(), 0, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    DCB settings{};
    settings.DCBlength = sizeof settings;
    const bool answers =
        GetCommState(handle, &settings) || GetLastError() != ERROR_INVALID_FUNCTION;
    CloseHandle(handle);
    return answers;
}

}  // namespace

bool DeviceNamed(const std::string& device, std::error_code& error) {
    const std::string name =
        device.rfind(DEVICE_PREFIX, 0) == 0 ? device.substr(sizeof DEVICE_PREFIX - 1) : device;
    wchar_t target[TARGET_CHARS] = {};
    if (name.find_first_of("\\/:") == std::string::npos &&
        QueryDosDeviceW(WideFromUtf8(name).c_str(), target, TARGET_CHARS) != 0) {
        return PortAnswers(name);
    }
    return std::filesystem::exists(WideFromUtf8(device), error);
}

}  // namespace stb
