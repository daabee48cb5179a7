// Counting characters, not bytes: a device's name may be UTF-8.
#include "cli/text_width.h"

namespace stb::cli {

std::string FitToWidth(const std::string& line, std::size_t columns) {
    if (columns == 0) {
        return line;
    }
    std::size_t characters = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const bool continuation = (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80;
        if (!continuation && ++characters == columns) {
            return line.substr(0, k);
        }
    }
    return line;
}

}  // namespace stb::cli
