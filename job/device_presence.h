// Whether a device name leads to anything, by the platform's own names for devices: a path on
// POSIX systems, a DOS device name (COM7, \\.\COM12) on Windows, where such names are no files.
#pragma once

#include <string>
#include <system_error>

namespace stb {

// error: why the name could not be followed, where that says more than "nothing there".
bool DeviceNamed(const std::string& device, std::error_code& error);

}  // namespace stb
