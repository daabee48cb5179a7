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

// The width of the terminal on standard output in columns; 0 when it is not a terminal or does
// not say.
std::size_t TerminalColumns();

// Makes the terminal on standard output follow the cursor-moving escapes of a view redrawn in
// place (a Windows console must be asked for them); false when it will not.
bool EnableCursorControls();

// The arguments main was given, as UTF-8, with the console made ready to show UTF-8 text.
// Windows hands main its arguments in the ANSI code page, which cannot hold every file name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace stb::cli
