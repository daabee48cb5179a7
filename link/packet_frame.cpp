// Building and checking packet frames on plain buffers; the line-facing half is packet_link.cpp.
#include "link/packet_frame.h"

#include <cstring>

#include "common/big_endian.h"
#include "common/crc32.h"

namespace stb {
namespace {

// Each call starts afresh from CRC32_START, so the header's CRC and the data's CRC are independent
// of each other.
std::uint32_t CrcOf(const std::uint8_t* bytes, std::size_t count) {
    return Crc32Update(CRC32_START, bytes, static_cast<int>(count));
}

// Whether the CRC at the end of the 15 bytes after the tag matches the 11 before it.
bool HeaderCrcHolds(const std::uint8_t* headerTail) {
    const std::uint32_t sent = LoadBe32(headerTail + PACKET_HEADER_FIELDS_SIZE);
    return CrcOf(headerTail, PACKET_HEADER_FIELDS_SIZE) == sent;
}

// Whether the frame's data and data CRC fit the data area.
bool FrameLengthFits(const PacketRecord& record) {
    if (IsBlankDataFrame(record)) {
        return record.length >= MIN_BLANK_FRAME_LENGTH && record.length <= MAX_BLANK_FRAME_LENGTH;
    }
    return record.length <= MAX_RECEIVED_DATA_SIZE;
}

}  // namespace

void BuildPacketHeader(const PacketRecord& record, PacketHeader& header) {
    std::uint8_t* h = header.bytes;
    std::memcpy(h, PACKET_TAG, PACKET_TAG_SIZE);
    h[FRAME_TYPE_OFFSET] = record.type;
    h[FRAME_BLANK_OFFSET] = record.blank;
    StoreBe32(h + FRAME_SEQUENCE_OFFSET, record.sequence);
    h[FRAME_RETRY_OFFSET] = record.retry;
    StoreBe32(h + FRAME_LENGTH_OFFSET, record.length);
    // Computed last, because it covers the fields as stored, bytes 4 to 14. The tag in bytes 0 to
    // 3 is not covered.
    StoreBe32(h + FRAME_CRC_OFFSET, CrcOf(h + FRAME_TYPE_OFFSET, PACKET_HEADER_FIELDS_SIZE));
}

void ParsePacketHeader(const PacketHeader& header, PacketRecord& record) {
    const std::uint8_t* h = header.bytes;
    std::memset(&record, 0, sizeof record);
    record.type = h[FRAME_TYPE_OFFSET];
    record.blank = h[FRAME_BLANK_OFFSET];
    record.sequence = LoadBe32(h + FRAME_SEQUENCE_OFFSET);
    record.retry = h[FRAME_RETRY_OFFSET];
    record.length = LoadBe32(h + FRAME_LENGTH_OFFSET);
}

// The blank byte counts only on data frames; on other types a non-zero value changes nothing.
bool IsBlankDataFrame(const PacketRecord& record) {
    return record.type == PACKET_DATA && record.blank != 0;
}

std::uint32_t WireDataLength(const PacketRecord& record) {
    return IsBlankDataFrame(record) ? PACKET_NUMBER_SIZE : record.length;
}

ResultCode CheckFrameHeader(const PacketHeader& header, PacketRecord& record) {
    if (!HeaderCrcHolds(header.bytes + PACKET_TAG_SIZE)) {
        return RC_PACKET_HEAD_CRC;
    }
    ParsePacketHeader(header, record);
    return FrameLengthFits(record) ? RC_SUCCESS : RC_RECEIVE_PACKET_DATA;
}

// Needs a record that passed CheckFrameLength. The CRC is compared before the fill because the
// fill overwrites it: for a blank frame of length 10, the CRC sits in bytes 4 to 7 and bytes 4 to
// 9 become 0xFF.
ResultCode FinishFrameData(PacketRecord& record) {
    const std::uint32_t n = WireDataLength(record);
    if (CrcOf(record.data, n) != LoadBe32(record.data + n)) {
        return RC_PACKET_DATA_CRC;
    }
    if (IsBlankDataFrame(record)) {
        std::memset(record.data + n, BLANK_FILL_BYTE, record.length - n);
    }
    return RC_SUCCESS;
}

ResultCode ParsePacketFrame(const std::uint8_t* bytes, std::size_t size, PacketRecord& record,
                            std::size_t& consumed) {
    if (size < PACKET_TAG_SIZE || std::memcmp(bytes, PACKET_TAG, PACKET_TAG_SIZE) != 0) {
        return RC_NO_PACKET;
    }
    if (size < PACKET_HEADER_SIZE) {
        return RC_RECEIVE_PACKET_HEAD;
    }
    PacketHeader header;
    std::memcpy(header.bytes, bytes, PACKET_HEADER_SIZE);
    if (const ResultCode rc = CheckFrameHeader(header, record); rc != RC_SUCCESS) {
        return rc;
    }
    const std::size_t wire = WireDataLength(record) + PACKET_CRC_SIZE;
    if (size - PACKET_HEADER_SIZE < wire) {
        return RC_RECEIVE_PACKET_DATA;
    }
    std::memcpy(record.data, bytes + PACKET_HEADER_SIZE, wire);
    if (const ResultCode rc = FinishFrameData(record); rc != RC_SUCCESS) {
        return rc;
    }
    consumed = PACKET_HEADER_SIZE + wire;
    return RC_SUCCESS;
}

}  // namespace stb
