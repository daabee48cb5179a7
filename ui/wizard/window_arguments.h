// The command line of the window programs, the same on every platform: --help, --version and
// --trace FILE; any other word is an error, except those the face's toolkit takes for its own
// (Qt's -platform NAME). Each face shows the answers in its own way.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace stb {

struct WindowArguments {
    bool help = false;
    bool version = false;
    std::string tracePath;  // empty: no trace
    std::string error;      // what was wrong with the arguments; empty when nothing was
};

// How many words, from this one on, the toolkit takes as an option of its own: 0 when the word
// is none of its options.
using ToolkitOption = std::function<int(const std::vector<std::string>& words, std::size_t at)>;

// The arguments after the program's name.
WindowArguments ParseWindowArguments(const std::vector<std::string>& words,
                                     const ToolkitOption& toolkitOption = nullptr);

// The text of --help, and of a usage error (ending in where to look).
std::string WindowProgramHelp(const char* name, const char* description);
std::string WindowUsageError(const char* name, const std::string& error);

// The exit code of a usage error, as the command line's.
inline constexpr int WINDOW_USAGE_EXIT = 2;

// Starts the trace the arguments ask for as the program's (ProgramLineTrace); true when none was
// asked for. False with why when its file cannot be written.
bool StartRequestedTrace(const WindowArguments& arguments, std::string& why);

}  // namespace stb
