// The command line's exit codes, the same for every subcommand.
#pragma once

namespace stb::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REJECTED = 1;       // the image, the layout or the receiver said no
inline constexpr int EXIT_USAGE = 2;          // the arguments could not be understood
inline constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C, as shells report a death by SIGINT

}  // namespace stb::cli
