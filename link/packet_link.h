// Moving packet frames over the serial line: the link-wide sequence and retry counters, the one
// frame send and receive, and the builders of the four packet types. The link neither retries
// nor interprets replies; that is the command layer's part.
#pragma once

#include <cstdint>

#include "common/result_code.h"
#include "link/packet_frame.h"

namespace stb {

// How long the tag hunt waits for each byte after an 'H'. A 1 ms wait lasted a whole system tick
// (10-16 ms) on the tick clock the protocol was tuned on; a precise clock would lose frames that
// a USB adapter splits across reads, so the wait keeps a floor of one such tick.
inline constexpr std::uint32_t TAG_BYTE_WAIT_MS = 16;
// The 15 header bytes after the tag.
inline constexpr std::uint32_t HEADER_READ_TIMEOUT_MS = 300;
// Data and data CRC get 1 ms per data byte plus this (100 ms, and 1 ms per CRC byte).
inline constexpr std::uint32_t DATA_READ_SLACK_MS = 104;

// Sequence number of the current command; wraps. Changed only by SendCommandPacket.
extern std::uint32_t PacketSequence;
// How often the current command has been sent again; wraps from 255 to 0.
extern std::uint8_t PacketRetry;

// Writes header, data and data CRC: 0, 24, 25 or 26.
ResultCode SendPacket(const PacketRecord& record);
// Hunts for the tag for at most timeoutMs, then reads the rest: 0 or 27 to 31. A header whose
// length does not fit the data area gives 30 without its data being read.
ResultCode ReceivePacket(PacketRecord& record, std::uint32_t timeoutMs);

// isRetry 0 opens a new sequence number with retry 0; otherwise counts a retry of the current
// one. A text longer than MAX_COMMAND_TEXT_SIZE is refused with 25, counters unchanged.
ResultCode SendCommandPacket(const char* text, int isRetry);
// A payload longer than MAX_DATA_PAYLOAD_SIZE is refused with 25.
ResultCode SendDataPacket(std::uint32_t number, const std::uint8_t* payload, std::uint32_t size);
ResultCode SendRequestPacket(std::uint32_t value);
ResultCode SendStatusPacket(int status, std::uint32_t value);

}  // namespace stb
