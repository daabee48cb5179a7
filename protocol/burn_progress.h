// The burn's progress reports, shared by both protocol generations: four decimal characters that
// count 1024-byte units, turned into a percentage of the bytes to burn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stb {

inline constexpr std::size_t BURN_DIGIT_COUNT = 4;

// Reads at most BURN_DIGIT_COUNT of size characters as a decimal number: leading blanks and a
// sign allowed, stops at the first other character, 0 when there are no digits.
std::int32_t ParseBurnDigits(const std::uint8_t* digits, std::size_t size);

// units x 1024 x 100 / total, held to 0..100; 0 when total is 0 (the end reports 100 itself).
int BurnPercent(std::int32_t units, std::int32_t total);

inline constexpr std::int32_t BURN_UNIT_BYTES = 1024;

// What a burn's progress reports said, kept by the burn commands for their caller.
struct BurnTally {
    std::int32_t lastUnits = -1;  // the last report's count of units; -1 before the first

    // The end came before the reports counted every whole unit of total: the receiver may
    // still be burning. Units, not a rounded percentage: the last partial unit is never
    // reported, so a last report of 99.6 % can be the whole burn.
    bool EndedShortOf(std::int32_t total) const;
};

}  // namespace stb
