// Percentages as every layer counts them: whole numbers from 0 to 100, truncating.
#pragma once

#include <cstdint>

namespace stb {

inline constexpr int FULL_PERCENT = 100;

// done of total in whole percent, truncating; total must not be 0.
inline int Percent(std::uint64_t done, std::uint64_t total) {
    return static_cast<int>(done * FULL_PERCENT / total);
}

}  // namespace stb
