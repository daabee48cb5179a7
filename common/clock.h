// The millisecond clock that every time-out is measured on. Time-outs compare unsigned 32-bit
// differences, so the counter's wrap does no harm.
#pragma once

#include <cstdint>

namespace stb {

// Milliseconds of a monotonic clock, truncated to 32 bits.
std::uint32_t TickCount();

// Milliseconds elapsed since start, in 32-bit unsigned arithmetic.
inline std::uint32_t TicksSince(std::uint32_t start) {
    return TickCount() - start;
}

void SleepMs(std::uint32_t ms);

}  // namespace stb
