// Error names on POSIX: errno's own symbols.
#include <cstring>
#include <string>

#include "link/line_trace.h"

namespace stb {

std::string SystemErrorName(unsigned long code) {
    const char* name = strerrorname_np(static_cast<int>(code));
    const std::string number = std::to_string(code);
    return name != nullptr ? std::string(name) + " (" + number + ")" : number;
}

}  // namespace stb
