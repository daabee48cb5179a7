// The far end's side of the echo protocol for tests: bytes with the receiver's CRC behind them,
// dump blocks (with data or blank) and the host's answers to them, built independently of the
// system's own parsers.
#pragma once

#include <cstdint>

#include "tests/protocol/frame_builder.h"

namespace stb::test {

// The bytes followed by their CRC, as the receiver protects a report or a block.
inline Bytes WithCrc(const Bytes& bytes) {
    return Cat(bytes, Be32(ReferenceCrc(bytes)));
}

// A dump block's number and length fields.
inline Bytes BlockHead(std::uint32_t number, std::uint32_t length) {
    return Cat(Be32(number), Be32(length));
}

inline Bytes DataBlock(std::uint32_t number, const Bytes& body) {
    return Cat(BlockHead(number, static_cast<std::uint32_t>(body.size())), WithCrc(body));
}

// A block of length 0xFF bytes sent as its marker.
inline Bytes BlankBlock(std::uint32_t number, std::uint32_t length) {
    return Cat(BlockHead(number, length), WithCrc(ToBytes("BLANKPCK")));
}

// The host's answer to a block: "O" or "E", the block's number and their CRC.
inline Bytes DumpAnswer(char verdict, std::uint32_t number) {
    return WithCrc(Cat({static_cast<std::uint8_t>(verdict)}, Be32(number)));
}

}  // namespace stb::test
