// The packet protocol's frame: the in-memory PacketRecord, the 19-byte PacketHeader that starts
// with "HEAD", and the checks a received frame must pass. Everything here works on plain byte
// buffers, so a whole frame can be parsed (and fuzzed) without a serial line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/result_code.h"

namespace stb {

inline constexpr std::uint8_t PACKET_COMMAND = 0;
inline constexpr std::uint8_t PACKET_DATA = 1;
inline constexpr std::uint8_t PACKET_REQUEST = 2;
inline constexpr std::uint8_t PACKET_STATUS = 3;

inline constexpr std::size_t PACKET_DATA_CAPACITY = 2048;
inline constexpr std::size_t PACKET_TAG_SIZE = 4;
inline constexpr std::size_t PACKET_HEADER_SIZE = 19;
inline constexpr std::size_t PACKET_CRC_SIZE = 4;
// The header bytes after the tag: the 11 covered fields and the header CRC.
inline constexpr std::size_t PACKET_HEADER_TAIL_SIZE = PACKET_HEADER_SIZE - PACKET_TAG_SIZE;
inline constexpr std::size_t PACKET_HEADER_FIELDS_SIZE = PACKET_HEADER_TAIL_SIZE - PACKET_CRC_SIZE;

// Offsets within the header.
inline constexpr std::size_t FRAME_TYPE_OFFSET = 4;
inline constexpr std::size_t FRAME_BLANK_OFFSET = 5;
inline constexpr std::size_t FRAME_SEQUENCE_OFFSET = 6;
inline constexpr std::size_t FRAME_RETRY_OFFSET = 10;
inline constexpr std::size_t FRAME_LENGTH_OFFSET = 11;
inline constexpr std::size_t FRAME_CRC_OFFSET = 15;
static_assert(FRAME_CRC_OFFSET + PACKET_CRC_SIZE == PACKET_HEADER_SIZE);
static_assert(FRAME_CRC_OFFSET - FRAME_TYPE_OFFSET == PACKET_HEADER_FIELDS_SIZE);

inline constexpr std::uint8_t PACKET_TAG[PACKET_TAG_SIZE] = {'H', 'E', 'A', 'D'};

// The 4-byte number every data packet starts with, and the bytes a blank frame sends of itself.
inline constexpr std::uint32_t PACKET_NUMBER_SIZE = 4;

// A status frame's data: the status byte and a 4-byte value.
inline constexpr std::uint32_t STATUS_PACKET_LENGTH = 1 + PACKET_NUMBER_SIZE;

// Sending limits: the data area holds the text or the number plus payload.
inline constexpr std::uint32_t MAX_COMMAND_TEXT_SIZE = PACKET_DATA_CAPACITY;
inline constexpr std::uint32_t MAX_DATA_PAYLOAD_SIZE = PACKET_DATA_CAPACITY - PACKET_NUMBER_SIZE;
// Receiving limits: the data CRC is read into the data area right behind the data.
inline constexpr std::uint32_t MAX_RECEIVED_DATA_SIZE = PACKET_DATA_CAPACITY - PACKET_CRC_SIZE;
inline constexpr std::uint32_t MIN_BLANK_FRAME_LENGTH = PACKET_NUMBER_SIZE;
inline constexpr std::uint32_t MAX_BLANK_FRAME_LENGTH = PACKET_DATA_CAPACITY;

// A blank data frame stands for this byte in every position after its number.
inline constexpr std::uint8_t BLANK_FILL_BYTE = 0xFF;

struct PacketRecord {
    std::uint8_t type;
    std::uint8_t blank;  // non-zero on a received data frame: a blank data frame
    std::uint32_t sequence;
    std::uint8_t retry;
    std::uint32_t length;  // number of meaningful data bytes
    std::uint8_t data[PACKET_DATA_CAPACITY];
};

struct PacketHeader {
    std::uint8_t bytes[PACKET_HEADER_SIZE];
};
static_assert(sizeof(PacketHeader) == PACKET_HEADER_SIZE);

void BuildPacketHeader(const PacketRecord& record, PacketHeader& header);
// Zeroes the record, then takes the fields; neither the tag nor the header CRC is looked at.
void ParsePacketHeader(const PacketHeader& header, PacketRecord& record);

bool IsBlankDataFrame(const PacketRecord& record);
// How many data bytes travel on the line for this header: 4 for a blank data frame.
std::uint32_t WireDataLength(const PacketRecord& record);

// The checks of a whole header behind its tag, in their order: the header CRC (else
// RC_PACKET_HEAD_CRC, record untouched), the fields into record, then whether the frame's data
// and data CRC fit the data area (else RC_RECEIVE_PACKET_DATA: nothing is to be read).
ResultCode CheckFrameHeader(const PacketHeader& header, PacketRecord& record);
// The data area holds the wire data and its CRC: RC_SUCCESS, or RC_PACKET_DATA_CRC on a mismatch. A
// blank frame's data is then filled out to its length.
ResultCode FinishFrameData(PacketRecord& record);

// Parses one frame that begins at bytes[0] (the tag) and holds size bytes, with the checks a
// frame read from the line passes (PacketLink::ReceivePacket); on success consumed is the
// frame's size on the line. Results as on the line: RC_NO_PACKET (no tag),
// RC_RECEIVE_PACKET_HEAD (header short), RC_PACKET_HEAD_CRC, RC_RECEIVE_PACKET_DATA (length out
// of bounds or data short), RC_PACKET_DATA_CRC.
ResultCode ParsePacketFrame(const std::uint8_t* bytes, std::size_t size, PacketRecord& record,
                            std::size_t& consumed);

}  // namespace stb
