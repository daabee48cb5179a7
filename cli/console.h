// What the command line needs of the console it runs in: whether a stream is a person's terminal,
// how wide it is, and the program's arguments as UTF-8. The platform half lives in
// console_<platform>.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stb::cli {

enum class StandardStream { Input, Output };

// True when the stream is an interactive terminal, not a file, a pipe or a null device.
bool IsTerminal(StandardStream stream);

// The size of the terminal on standard output; 0 for what it does not say (or no terminal).
struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
};
TerminalSize OutputTerminalSize();

// Makes the terminal on standard output follow the cursor-moving escapes of a view redrawn in
// place (a Windows console must be asked for them); false when it will not.
bool EnableCursorControls();

// Standard output passes its bytes as they are, for output whose line ends are its own (CSV's
// CR LF): Windows would otherwise make each LF a CR LF. False when it cannot.
bool KeepOutputLineEnds();

// The arguments main was given, as UTF-8, with the console made ready to show UTF-8 text.
// Windows hands main its arguments in the ANSI code page, which cannot hold every file name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace stb::cli
