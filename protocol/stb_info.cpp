// Decoding the receiver's chunk report into StbInfo. The report comes from the line, so its
// length and every text field are bounded before anything is copied.
#include "protocol/stb_info.h"

#include <cstring>

#include "common/big_endian.h"

namespace stb {
namespace {

constexpr std::uint32_t REPORT_PREFIX_SIZE = 2;  // flash id, damage flag
// A record starts with four big-endian 32-bit words at 0, 4, 8 and 12, followed by three 16-byte
// texts at 16, 32 and 48.
constexpr std::size_t RECORD_ID_OFFSET = 0;
constexpr std::size_t RECORD_LENGTH_OFFSET = 4;
constexpr std::size_t RECORD_NEXT_OFFSET = 8;
constexpr std::size_t RECORD_CRC_OFFSET = 12;
constexpr std::size_t RECORD_NAME_OFFSET = 16;
constexpr std::size_t RECORD_VERSION_OFFSET = 32;
constexpr std::size_t RECORD_TIME_OFFSET = 48;
// The last text ends at 48 + 16 = 64, so a record must be at least 64 bytes or DecodeRecord would
// read into the next one.
static_assert(RECORD_TIME_OFFSET + STB_TEXT_FIELD_SIZE <= STB_CHUNK_RECORD_SIZE);
constexpr std::uint8_t UNSET_BYTE = 0xFF;

constexpr std::uint32_t FLASH_512K = 0x80000;
constexpr std::uint32_t FLASH_1M = 0x100000;
constexpr std::uint32_t FLASH_2M = 0x200000;
constexpr std::uint32_t FLASH_4M = 0x400000;

// Copies the text up to and including its NUL, at most the field's 16 bytes.
void CopyText(char (&field)[STB_TEXT_FIELD_SIZE], const std::uint8_t* source) {
    // A text that fills all 16 bytes is stored without a NUL, so readers of these fields must stop
    // at the field's size.
    for (std::size_t i = 0; i < STB_TEXT_FIELD_SIZE; ++i) {
        field[i] = static_cast<char>(source[i]);
        if (source[i] == 0) {
            return;
        }
    }
}

void DecodeRecord(const std::uint8_t* record, StbChunk& chunk) {
    // Has to come first: bytes that nothing below writes keep 0xFF, among them those behind a
    // text's NUL.
    std::memset(&chunk, UNSET_BYTE, sizeof chunk);
    chunk.id = LoadBe32(record + RECORD_ID_OFFSET);
    chunk.length = LoadBe32(record + RECORD_LENGTH_OFFSET);
    chunk.next = LoadBe32(record + RECORD_NEXT_OFFSET);
    chunk.crc = LoadBe32(record + RECORD_CRC_OFFSET);
    CopyText(chunk.name, record + RECORD_NAME_OFFSET);
    CopyText(chunk.version, record + RECORD_VERSION_OFFSET);
    CopyText(chunk.time, record + RECORD_TIME_OFFSET);
    // Must follow the loading of id and crc, since it tests the one and replaces the other. For
    // these kinds whatever the report held as crc is discarded.
    if (ReportedWithoutCrc(chunk.id)) {
        chunk.crc = NO_CRC_MARK;
    }
    chunk.spare[0] = 0;
    chunk.spare[1] = 0;
}

}  // namespace

const KnownChunkId KnownChunkIds[4] = {
    {ChunkKind::IdE300, 0xE3000010},
    {ChunkKind::Id02FD, 0x02FD0200},
    {ChunkKind::Id03FC, 0x03FC0100},
    {ChunkKind::Id04FB, 0x04FB0100},
};

// Only the upper 16 bits decide: 0xE3001234 shifts to 0xE300, as 0xE3000010 does, and so gives
// IdE300. The lower half of the table's ids plays no part in the match.
ChunkKind KnownChunkKind(std::uint32_t chunkId) {
    constexpr int UPPER_HALF_SHIFT = 16;
    for (const KnownChunkId& known : KnownChunkIds) {
        if ((known.id >> UPPER_HALF_SHIFT) == (chunkId >> UPPER_HALF_SHIFT)) {
            return known.kind;
        }
    }
    return ChunkKind::None;
}

bool ReportedWithoutCrc(std::uint32_t chunkId) {
    const ChunkKind kind = KnownChunkKind(chunkId);
    return kind == ChunkKind::IdE300 || kind == ChunkKind::Id04FB;
}

// An id that is not listed gives 0, which callers must take as "size unknown" and not as a size.
std::uint32_t FlashSizeForId(std::uint8_t flashId) {
    switch (flashId) {
        case 1:
        case 2:
        case 7:
        case 10:
            return FLASH_512K;
        case 3:
        case 4:
        case 8:
        case 9:
        case 11:
        case 13:
            return FLASH_1M;
        case 5:
        case 6:
        case 12:
        case 14:
        case 15:
        case 16:
        case 25:
        case 28:
        case 30:
            return FLASH_2M;
        case 17:
        case 18:
        case 19:
        case 33:
            return FLASH_4M;
        default:
            return 0;
    }
}

bool IsKnownFlashSize(std::uint32_t bytes) {
    // The counter is wider than a byte because a std::uint8_t could never exceed 0xFF and the loop
    // would not end.
    for (unsigned id = 0; id <= 0xFF; ++id) {
        // Unlisted ids give 0, so without the test for 0 a size of 0 would count as known.
        if (bytes != 0 && FlashSizeForId(static_cast<std::uint8_t>(id)) == bytes) {
            return true;
        }
    }
    return false;
}

// Both length checks come before the first write, so a refused report leaves info as it was.
ResultCode ParseStbInfo(const std::uint8_t* report, std::uint32_t length, StbInfo& info) {
    // Also protects the unsigned subtraction below: a length of 1 minus 2 would wrap to a huge
    // count.
    if (length < REPORT_PREFIX_SIZE) {
        return RC_TARGET_NOT_RECOGNIZED;
    }
    // The division rounds down, so an incomplete record at the end is ignored. A report of just 2
    // bytes is accepted with no chunks.
    const std::uint32_t count = (length - REPORT_PREFIX_SIZE) / STB_CHUNK_RECORD_SIZE;
    if (count > STB_MAX_CHUNKS) {
        return RC_TARGET_NOT_RECOGNIZED;
    }
    info.flashId = report[0];
    info.flashSize = FlashSizeForId(report[0]);
    info.dataDestroyed = report[1];
    // Entries of info.chunks from this count on are not cleared and may hold data of an earlier
    // report, so readers must stop at chunkCount.
    info.chunkCount = count;
    for (std::uint32_t k = 0; k < count; ++k) {
        DecodeRecord(report + REPORT_PREFIX_SIZE + STB_CHUNK_RECORD_SIZE * k, info.chunks[k]);
    }
    return RC_SUCCESS;
}

}  // namespace stb
