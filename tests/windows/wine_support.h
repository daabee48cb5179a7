// What the tests of the Windows programs share: the Wine prefix that CTest made for them, a COM
// port of that prefix pointed at a pseudo-terminal, and a Windows program run under Wine.
#pragma once

#include <string>

#include "tests/support/program_run.h"

namespace stb::test {

// The prefix's folder, from STBFLASH_WINE_PREFIX; the test fails when it is not set.
std::string WinePrefix();

// The prefix's virtual X display (":N"), where its programs' windows appear; the test fails
// when there is none.
std::string WineDisplay();

// The name Windows programs under Wine give a file of this machine: Z: is the root folder.
std::string WindowsPath(const std::string& path);

// COM<number> of the prefix leads to device while this lives (the prefix's table gives each port
// a link of its own; see wine_prefix.sh). Each test takes a number no other test uses.
class WineComPort {
  public:
    WineComPort(int number, const std::string& device);
    ~WineComPort();
    WineComPort(const WineComPort&) = delete;
    WineComPort& operator=(const WineComPort&) = delete;

    const std::string& name() const { return name_; }

  private:
    std::string link_;
    std::string name_;
};

// Runs "wine program arguments" in the prefix, as RunProgram runs a program; environment, when
// given, is "NAME=value " settings for the program.
ProgramRun RunUnderWine(const std::string& program, const std::string& arguments,
                        const std::string& outPath, const std::string& errPath,
                        const std::string& environment = "");

}  // namespace stb::test
