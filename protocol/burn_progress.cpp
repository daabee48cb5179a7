// Reading a burn report's digits, scaling them and telling an early end.
#include "protocol/burn_progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/percent.h"

namespace stb {

std::int32_t ParseBurnDigits(const std::uint8_t* digits, std::size_t size) {
    // The extra zero byte ends the text for strtol, as the received digits carry no terminator.
    char text[BURN_DIGIT_COUNT + 1] = {};
    std::memcpy(text, digits, std::min(size, BURN_DIGIT_COUNT));
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

int BurnPercent(std::int32_t units, std::int32_t total) {
    constexpr std::int32_t UNIT_TIMES_PERCENT = BURN_UNIT_BYTES * 100;
    if (total == 0) {
        return 0;
    }
    // Four digits give at most 9999 units, and 9999 x 102400 still fits 32 bits; beyond 20971
    // units the product would overflow.
    const std::int32_t percent = units * UNIT_TIMES_PERCENT / total;
    return static_cast<int>(std::clamp<std::int32_t>(percent, 0, FULL_PERCENT));
}

bool BurnTally::EndedShortOf(std::int32_t total) const {
    // For 10000 bytes, 9 units suffice; below 1024 bytes, even no report does.
    return std::max<std::int32_t>(lastUnits, 0) < total / BURN_UNIT_BYTES;
}

}  // namespace stb
