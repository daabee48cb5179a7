// Moving packet frames over a serial line: a link's sequence and retry counters, the one frame
// send and receive, and the builders of the four packet types. The link neither retries
// nor interprets replies; that is the command layer's part.
#pragma once

#include <cstdint>

#include "common/diagnostic_log.h"
#include "common/result_code.h"
#include "link/packet_frame.h"
#include "link/serial_port.h"

namespace stb {

// How long the tag hunt waits for each byte after an 'H'. A 1 ms wait lasted a whole system tick
// (10-16 ms) on the tick clock the protocol was tuned on; a precise clock would lose frames that
// a USB adapter splits across reads, so the wait keeps a floor of one such tick.
inline constexpr std::uint32_t TAG_BYTE_WAIT_MS = 16;
// The 15 header bytes after the tag.
inline constexpr std::uint32_t HEADER_READ_TIMEOUT_MS = 300;
// Data and data CRC get 1 ms per data byte plus this (100 ms, and 1 ms per CRC byte).
inline constexpr std::uint32_t DATA_READ_SLACK_MS = 104;

// One receiver's packet link: the frames over its serial port, and the sequence and retry
// counters that every frame it sends is stamped with.
class PacketLink {
  public:
    PacketLink(SerialPort& port, const DiagnosticLog& log) : port_(port), log_(log) {}

    // Writes header, data and data CRC: RC_SUCCESS, or RC_SEND_PACKET_HEAD, _DATA or _CRC for
    // the part that did not go out.
    ResultCode SendPacket(const PacketRecord& record);
    // Hunts for the tag for at most timeoutMs, then reads the rest: RC_SUCCESS, RC_NO_PACKET, or
    // RC_RECEIVE_PACKET_HEAD to RC_PACKET_DATA_CRC. A header whose length does not fit the data
    // area gives RC_RECEIVE_PACKET_DATA without its data being read.
    ResultCode ReceivePacket(PacketRecord& record, std::uint32_t timeoutMs);

    // A new command opens a new sequence number with retry 0; a retry counts a retry of the
    // current one. A text longer than MAX_COMMAND_TEXT_SIZE is refused with RC_SEND_PACKET_DATA,
    // counters
    // unchanged.
    ResultCode SendCommandPacket(const char* text, bool isRetry);
    // A payload longer than MAX_DATA_PAYLOAD_SIZE is refused with RC_SEND_PACKET_DATA.
    ResultCode SendDataPacket(std::uint32_t number, const std::uint8_t* payload,
                              std::uint32_t size);
    ResultCode SendRequestPacket(std::uint32_t value);
    ResultCode SendStatusPacket(std::uint8_t status, std::uint32_t value);

    // Sequence number of the current command; wraps. Changed only by SendCommandPacket.
    std::uint32_t sequence() const { return sequence_; }
    // How often the current command has been sent again; wraps from 255 to 0.
    std::uint8_t retry() const { return retry_; }
    // Where the counters stand, for a link that takes over a conversation under way.
    void SetCounters(std::uint32_t sequence, std::uint8_t retry) {
        sequence_ = sequence;
        retry_ = retry;
    }

  private:
    bool HuntTag(std::uint32_t timeoutMs);
    ResultCode SendBuilt(PacketRecord& record, std::uint8_t type, std::uint32_t length);
    ResultCode Fail(ResultCode code, const char* text) const;

    SerialPort& port_;
    const DiagnosticLog& log_;
    std::uint32_t sequence_ = 0;
    std::uint8_t retry_ = 0;
};

}  // namespace stb
