// The host name from GetComputerNameExW: the DNS host name, as gethostname gives it elsewhere.
#include <windows.h>

#include <string>

#include "common/windows_text.h"
#include "records/host_name.h"

namespace stb::records {

std::string HostName() {
    // The first call tells the length, terminator included.
    DWORD length = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
    if (length == 0) {
        return {};
    }
    std::wstring name(length, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length)) {
        return {};
    }
    // On success the length no longer counts the terminator.
    name.resize(length);
    return Utf8FromWide(name);
}

}  // namespace stb::records
