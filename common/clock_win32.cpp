// Sleeping on Windows. The system timer steps every 15.6 ms unless a program asks for finer
// steps, and every short wait of the line (1 ms between looks at the input queue) would then
// last a whole step: the first sleep raises it to 1 ms for the rest of the process.
#include <windows.h>
// after windows.h, which it builds on
#include <timeapi.h>

#include <mutex>

#include "common/clock.h"

namespace stb {

void SleepMs(std::uint32_t ms) {
    static std::once_flag fineTimer;
    std::call_once(fineTimer, [] { timeBeginPeriod(1); });
    Sleep(ms);
}

}  // namespace stb
