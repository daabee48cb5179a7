// std::filesystem paths from and to the UTF-8 names the system keeps. A path made from a plain
// std::string takes the ANSI code page on Windows, which cannot hold every name.
#pragma once

#include <filesystem>
#include <string>

namespace stb {

inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace stb
