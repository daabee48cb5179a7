// The request/reply step every packet command shares: purge, send the command packet, wait for
// the reply, judge it, retry up to five times, and write the diagnostic lines.
#pragma once

#include <cstdint>

#include "common/result_code.h"
#include "link/packet_frame.h"
#include "protocol/receiver_session.h"

namespace stb {

// Status bytes of a status packet.
inline constexpr std::uint8_t STATUS_OK = 0;
inline constexpr std::uint8_t STATUS_ERROR = 1;
inline constexpr std::uint8_t STATUS_PENDING = 2;
inline constexpr std::uint8_t STATUS_EXECUTED = 3;
inline constexpr std::uint8_t STATUS_ABORT = 4;  // sent by the host only

inline constexpr int EXCHANGE_TRIES = 5;

// A command answered by a status reply. outStatus may be null.
ResultCode PktExecute(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                      std::uint8_t* outStatus);
// The command sent last, sent again as a retry on every try; never writes a line.
ResultCode PktPoll(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                   std::uint8_t* outStatus);
// A command answered by a data reply; on success destination (PACKET_DATA_CAPACITY bytes) holds
// the reply's data, its 4-byte number included, and outLength its length.
ResultCode PktQuery(ReceiverSession& session, const char* command, std::uint32_t timeoutMs,
                    std::uint8_t* outStatus, std::uint32_t& outLength, std::uint8_t* destination);

// The value of a status reply (data bytes 1 to 4).
std::uint32_t StatusValue(const PacketRecord& reply);
// The same value as the result code it reports; the receiver's own codes pass on unchanged.
ResultCode StatusCode(const PacketRecord& reply);
// True when the reply carries the current command's sequence number.
bool BelongsToCurrentCommand(const PacketLink& link, const PacketRecord& reply);
// A status packet of exactly 5 bytes; a shorter one has no value to read.
bool IsStatusReply(const PacketRecord& reply);

}  // namespace stb
