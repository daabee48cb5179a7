// The "comtest" handshake that opens every job: it proves a receiver is listening and tells the
// two boot-loader generations apart by how they answer the banner.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "common/protocol_generation.h"
#include "common/result_code.h"
#include "protocol/receiver_session.h"

namespace stb {

inline constexpr char PROTOCOL_BANNER[] = "@ORB PROTOCOL 3.0+";
inline constexpr int HANDSHAKE_TRIES = 200;
inline constexpr std::uint32_t HANDSHAKE_PAUSE_MS = 100;  // before every try
inline constexpr std::uint32_t HANDSHAKE_ECHO_MS = 50;    // per echoed command character
inline constexpr std::uint32_t HANDSHAKE_REPLY_MS = 200;  // for the 18 reply bytes

// progress may be empty; cancel must be given and stops the handshake only when it returns 1.
ResultCode StbHandshake(ReceiverSession& session, ProtocolGeneration& out,
                        const ProgressCallback& progress, const CancelCheck& cancel);

// True when every reply byte k is the bitwise complement of banner byte k.
bool IsComplement(const std::uint8_t* reply, const char* banner);

}  // namespace stb
