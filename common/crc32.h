// CRC-32/MPEG-2: polynomial 0x04C11DB7, MSB first, no reflection, no final XOR. The caller gives
// the start value; every use in the system starts from 0xFFFFFFFF.
#pragma once

#include <cstdint>

namespace stb {

inline constexpr std::uint32_t CRC32_START = 0xFFFFFFFFu;

// Fills the lookup table. Safe to call from any thread, any number of times.
void BuildCrc32Table();

// Runs the register over count bytes; returns crc unchanged when count is 0 or less.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* bytes, int count);

// Convenience: CRC of a whole buffer from the standard start value.
std::uint32_t Crc32Of(const std::uint8_t* bytes, std::size_t count);

}  // namespace stb
