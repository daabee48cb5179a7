// The millisecond clock every time-out is measured on: the monotonic clock, the same everywhere.
// Sleeping differs by platform (clock_<platform>.cpp).
#include <chrono>

#include "common/clock.h"

namespace stb {

std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace stb
