// The console on POSIX: terminals by isatty, and arguments that are already UTF-8 bytes.
#include <unistd.h>

#include "cli/console.h"

namespace stb::cli {

bool IsTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace stb::cli
