// The Wine prefix, its COM ports and programs run in it.
#include "tests/windows/wine_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace stb::test {

// Derives the X display name, the COM port links and the environment of each Wine command from one
// prefix folder. A missing setting is recorded as a test failure and the caller carries on with an
// empty string.
std::string WinePrefix() {
    const char* prefix = std::getenv("STBFLASH_WINE_PREFIX");
    if (prefix == nullptr || *prefix == '\0') {
        ADD_FAILURE() << "STBFLASH_WINE_PREFIX names no Wine prefix";
        return {};
    }
    return prefix;
}

std::string WineDisplay() {
    std::string number;
    // A missing file leaves number empty; "99" and a newline give ":99".
    std::ifstream(WinePrefix() + "/display") >> number;
    if (number.empty()) {
        ADD_FAILURE() << "the Wine prefix has no virtual display";
        return {};
    }
    return ":" + number;
}

std::string WindowsPath(const std::string& path) {
    // Needs an absolute path: "/tmp/a" becomes "Z:/tmp/a", its slashes kept.
    return "Z:" + path;
}

WineComPort::WineComPort(int number, const std::string& device)
    : link_(WinePrefix() + "/ports/com" + std::to_string(number)),
      name_("COM" + std::to_string(number)) {
    std::error_code error;
    // Clears an existing link, since create_symlink fails on a taken name; that call then
    // overwrites error.
    std::filesystem::remove(link_, error);
    std::filesystem::create_symlink(device, link_, error);
    EXPECT_FALSE(error) << link_ << ": " << error.message();
}

WineComPort::~WineComPort() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
}

ProgramRun RunUnderWine(const std::string& program, const std::string& arguments,
                        const std::string& outPath, const std::string& errPath,
                        const std::string& environment) {
    // environment must end in a space, because "wine" follows it directly.
    const std::string prefix = "WINEPREFIX='" + WinePrefix() + "' WINEDEBUG=-all " + environment;
    return RunProgram(prefix + "wine '" + program + "'", arguments, outPath, errPath);
}

}  // namespace stb::test
