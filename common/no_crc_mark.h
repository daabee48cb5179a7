// The value that stands in a chunk's CRC field when the chunk carries no CRC ("NCRC"), both in
// an image's chunk headers and in the receiver's report of its chunks.
#pragma once

#include <cstdint>

namespace stb {

inline constexpr std::uint32_t NO_CRC_MARK = 0x4E435243;  // "NCRC"

}  // namespace stb
