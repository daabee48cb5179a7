// The boot-loader generation a receiver speaks: as the handshake found it on the system's side,
// as the simulated receiver plays it on the other. Nothing stores or sends these values.
#pragma once

#include <cstdint>

namespace stb {

enum class ProtocolGeneration : std::uint8_t {
    None,    // no handshake has answered yet
    Echo,    // the older loader: it echoes the handshake banner
    Packet,  // the newer loader: it answers with the banner's complement
};

}  // namespace stb
