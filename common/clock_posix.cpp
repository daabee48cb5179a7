// Sleeping on POSIX: the sleep lasts what it is asked, to the system's fine timer.
#include <chrono>
#include <thread>

#include "common/clock.h"

namespace stb {

void SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace stb
