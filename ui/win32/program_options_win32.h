// The command line of the Windows window programs (ui/wizard/window_arguments.h), taken before
// any window opens. --help and --version answer on the standard output when it leads somewhere
// (a console, a pipe, a file), else on the console of the program that started this one, else in
// a box; a usage error the same way on the standard error. --trace starts the program's trace.
#pragma once

#include <optional>

namespace stb {

// The exit code when the program ends here: it was asked for help or the version, or its
// arguments were wrong; none when it goes on. name is the program's (the version line's first
// word), description what the help says it does.
std::optional<int> TakeWindowArguments(const char* name, const char* description);

}  // namespace stb
