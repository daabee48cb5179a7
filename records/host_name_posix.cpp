// The host name from gethostname.
#include <unistd.h>

#include <array>

#include "records/host_name.h"

namespace stb::records {

std::string HostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

}  // namespace stb::records
