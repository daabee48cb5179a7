// The boot-loader generation a receiver speaks, as the handshake found it.
#pragma once

#include <cstdint>

namespace stb {

using ProtocolVersion = std::uint32_t;

inline constexpr ProtocolVersion PROTOCOL_ECHO = 0x20;
inline constexpr ProtocolVersion PROTOCOL_PACKET = 0x30;

}  // namespace stb
