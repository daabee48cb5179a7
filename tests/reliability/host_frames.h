// Reading what the system sends, as a far end must: whole packet frames off the line (tag,
// header, data, data CRC), and the fields a scripted receiver needs to answer them.
#pragma once

#include <cstdint>

#include "tests/protocol/frame_builder.h"

namespace stb::test {

inline constexpr std::size_t HOST_HEADER_SIZE = 19;
inline constexpr std::size_t HOST_LENGTH_AT = 11;
inline constexpr std::size_t HOST_TYPE_AT = 4;
inline constexpr std::size_t HOST_NUMBER_AT = 19;  // a data or request frame's number

inline std::uint32_t LoadWord(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// One whole frame the system sent, or false when none came within timeoutMs.
inline bool ReadHostFrame(PeerIo& io, Bytes& frame, std::uint32_t timeoutMs = 3000) {
    frame.clear();
    if (!io.Read(frame, HOST_HEADER_SIZE, timeoutMs)) {
        return false;
    }
    Bytes rest;
    const std::size_t dataAndCrc = LoadWord(frame, HOST_LENGTH_AT) + 4;
    if (!io.Read(rest, dataAndCrc, timeoutMs)) {
        return false;
    }
    frame = Cat(frame, rest);
    return true;
}

inline std::uint8_t HostFrameType(const Bytes& frame) {
    return frame[HOST_TYPE_AT];
}

inline std::uint32_t HostFrameNumber(const Bytes& frame) {
    return LoadWord(frame, HOST_NUMBER_AT);
}

}  // namespace stb::test
