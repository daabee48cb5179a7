// The packet frame as the receiver builds and checks it, written apart from the system's own
// frame code so that a fault there is not mirrored here: "HEAD", type, blank, sequence, retry,
// length, header CRC over bytes 4..14, data, data CRC (CRC-32/MPEG-2, big-endian).
#pragma once

#include <cstdint>
#include <vector>

namespace stb::sim {

inline constexpr std::uint8_t FRAME_COMMAND = 0;
inline constexpr std::uint8_t FRAME_DATA = 1;
inline constexpr std::uint8_t FRAME_REQUEST = 2;
inline constexpr std::uint8_t FRAME_STATUS = 3;

inline constexpr std::uint8_t REPLY_OK = 0;
inline constexpr std::uint8_t REPLY_ERROR = 1;
inline constexpr std::uint8_t REPLY_PENDING = 2;
inline constexpr std::uint8_t REPLY_EXECUTED = 3;
inline constexpr std::uint8_t HOST_ABORT = 4;

inline constexpr std::size_t FRAME_HEADER_BYTES = 19;
inline constexpr std::size_t FRAME_TAG_BYTES = 4;
inline constexpr std::size_t FRAME_CRC_BYTES = 4;
inline constexpr std::size_t FRAME_NUMBER_BYTES = 4;   // a data frame's leading number
inline constexpr std::size_t STATUS_DATA_BYTES = 5;    // status byte and 32-bit value
inline constexpr std::uint32_t FRAME_MAX_DATA = 2044;  // what the host's record holds with CRC

struct SimFrame {
    std::uint8_t type = 0;
    std::uint32_t sequence = 0;
    std::uint8_t retry = 0;
    std::vector<std::uint8_t> data;
};

// An ordinary frame.
std::vector<std::uint8_t> BuildFrame(const SimFrame& frame);
// A blank data frame: only the 4-byte number travels; the length field announces
// 4 + blankBytes, which the host fills with 0xFF.
std::vector<std::uint8_t> BuildBlankDataFrame(std::uint32_t sequence, std::uint8_t retry,
                                              std::uint32_t number, std::uint32_t blankBytes);

// The 15 header bytes after the tag: true when their CRC holds; fills type, sequence, retry
// and the announced length.
bool ParseHeaderAfterTag(const std::uint8_t* bytes, SimFrame& frame, std::uint32_t& length);

}  // namespace stb::sim
