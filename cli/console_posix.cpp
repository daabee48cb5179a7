// The console on POSIX: terminals by isatty, their width by TIOCGWINSZ, and arguments that are
// already UTF-8 bytes.
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/console.h"

namespace stb::cli {

bool IsTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

TerminalSize OutputTerminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return {size.ws_col, size.ws_row};
}

bool EnableCursorControls() {
    return true;  // terminals here follow them
}

bool KeepOutputLineEnds() {
    return true;  // output here is bytes as they are
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace stb::cli
