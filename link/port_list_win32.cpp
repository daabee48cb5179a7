// The port list on Windows: the COM ports the serial drivers have announced in the registry
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), in the order of their numbers, each with the name
// Device Manager shows and a USB adapter's ids where SetupAPI knows the port.
#include <windows.h>
// after windows.h, which it builds on
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>

#include "common/windows_text.h"
#include "link/port_list.h"

namespace stb {
namespace {

constexpr const wchar_t* SERIAL_COMM_KEY = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr DWORD MAX_NAME_CHARS = 256;

struct DeviceNames {
    std::string description;
    std::string usbIds;
    std::string service;
};

std::vector<std::string> AnnouncedPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SERIAL_COMM_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[MAX_NAME_CHARS];
        wchar_t value[MAX_NAME_CHARS];
        DWORD nameChars = MAX_NAME_CHARS;
        DWORD valueBytes = sizeof value - sizeof(wchar_t);  // room for a missing terminator
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type,
                                          reinterpret_cast<BYTE*>(value), &valueBytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        value[valueBytes / sizeof(wchar_t)] = L'\0';
        if (value[0] != L'\0') {
            ports.push_back(Utf8FromWide(value));
        }
    }
    RegCloseKey(key);
    return ports;
}

std::wstring DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[MAX_NAME_CHARS] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text),
                                           sizeof text - sizeof(wchar_t), nullptr) ||
        type != REG_SZ) {
        return {};
    }
    return text;
}

// The port name (COM7) a device of the Ports class was given, from its own registry key.
std::wstring DevicePortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[MAX_NAME_CHARS] = {};
    DWORD bytes = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::wstring(name) : std::wstring();
}

// "vvvv:pppp" from an instance id such as USB\VID_0403&PID_6001\A50285BI, else empty.
std::string UsbIds(const std::wstring& instanceId) {
    std::wstring upper(instanceId);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    const std::size_t vid = upper.find(L"VID_");
    const std::size_t pid = upper.find(L"PID_");
    if (upper.rfind(L"USB\\", 0) != 0 || vid == std::wstring::npos || pid == std::wstring::npos ||
        vid + 8 > upper.size() || pid + 8 > upper.size()) {
        return {};
    }
    std::string ids = Utf8FromWide(upper.substr(vid + 4, 4) + L":" + upper.substr(pid + 4, 4));
    std::transform(ids.begin(), ids.end(), ids.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return ids;
}

// What SetupAPI knows of the present ports, by port name.
std::map<std::string, DeviceNames> PortDeviceNames() {
    std::map<std::string, DeviceNames> names;
    GUID portsClass{};
    DWORD classes = 0;
    if (!SetupDiClassGuidsFromNameW(L"Ports", &portsClass, 1, &classes) || classes == 0) {
        return names;
    }
    HDEVINFO devices = SetupDiGetClassDevsW(&portsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::wstring portName = DevicePortName(devices, device);
        if (portName.empty()) {
            continue;
        }
        DeviceNames entry;
        entry.description = Utf8FromWide(DeviceProperty(devices, device, SPDRP_FRIENDLYNAME));
        entry.service = Utf8FromWide(DeviceProperty(devices, device, SPDRP_SERVICE));
        wchar_t instanceId[MAX_NAME_CHARS] = {};
        if (SetupDiGetDeviceInstanceIdW(devices, &device, instanceId, MAX_NAME_CHARS, nullptr)) {
            entry.usbIds = UsbIds(instanceId);
        }
        names[Utf8FromWide(portName)] = std::move(entry);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return names;
}

// COM2 before COM10; names without a number after those with one.
unsigned long PortNumber(const std::string& name) {
    const std::size_t digits = name.find_first_of("0123456789");
    return digits == std::string::npos ? ~0UL : std::strtoul(name.c_str() + digits, nullptr, 10);
}

}  // namespace

std::vector<PortInfo> ListPorts() {
    std::vector<std::string> announced = AnnouncedPorts();
    std::sort(announced.begin(), announced.end(), [](const std::string& a, const std::string& b) {
        return PortNumber(a) != PortNumber(b) ? PortNumber(a) < PortNumber(b) : a < b;
    });
    announced.erase(std::unique(announced.begin(), announced.end()), announced.end());
    const std::map<std::string, DeviceNames> names = PortDeviceNames();
    std::vector<PortInfo> ports;
    for (const std::string& name : announced) {
        if (ports.size() == static_cast<std::size_t>(MAX_PORT_COUNT)) {
            break;
        }
        PortInfo info;
        info.device = name;
        if (const auto found = names.find(name); found != names.end()) {
            info.description = found->second.description;
            info.usbIds = found->second.usbIds;
            info.driver = found->second.service;
        }
        ports.push_back(std::move(info));
    }
    return ports;
}

PortInfo DescribePort(const std::string& device) {
    // Port names are the system's device names: without the \\.\ prefix, and of any case.
    const std::wstring prefix = L"\\\\.\\";
    std::wstring name = WideFromUtf8(device);
    if (name.rfind(prefix, 0) == 0) {
        name.erase(0, prefix.size());
    }
    for (PortInfo& port : ListPorts()) {
        const std::wstring listed = WideFromUtf8(port.device);
        if (CompareStringOrdinal(listed.c_str(), static_cast<int>(listed.size()), name.c_str(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
            return port;
        }
    }
    return {};
}

// No simulated receiver runs on Windows: there is no folder for them.
std::string SimulatorLinkFolder() {
    return {};
}

// A COM port's name is the stable one already; no folder of links leads to it.
std::string StableNameOf(const std::string& /*device*/, const std::string& /*folder*/) {
    return {};
}

}  // namespace stb
