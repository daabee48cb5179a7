// The receiver's description of itself: flash size, damage flag and the chunks now in its flash,
// decoded from the binary report that both protocol generations deliver.
#pragma once

#include <cstdint>

#include "common/result_code.h"

namespace stb {

inline constexpr std::uint32_t STB_MAX_CHUNKS = 16;
inline constexpr std::uint32_t STB_CHUNK_RECORD_SIZE = 128;
inline constexpr std::uint32_t STB_TEXT_FIELD_SIZE = 16;
inline constexpr std::uint32_t NCRC_MARK = 0x4E435243;  // "NCRC": the chunk carries no CRC

struct StbChunk {
    std::uint32_t id;
    std::uint32_t length;
    std::uint32_t next;  // distance to the next chunk's start, 0 for the last
    std::uint32_t crc;
    char name[STB_TEXT_FIELD_SIZE];
    char version[STB_TEXT_FIELD_SIZE];
    char time[STB_TEXT_FIELD_SIZE];
    std::uint32_t spare[2];
};

struct StbInfo {
    std::uint32_t flashSize;
    std::uint32_t dataDestroyed;
    std::uint32_t chunkCount;
    StbChunk chunks[STB_MAX_CHUNKS];
};

// Kinds of the known chunk ids, named by the upper 16 bits they match; 0 is none of them.
inline constexpr int CHUNK_KIND_NONE = 0;
inline constexpr int CHUNK_KIND_E300 = 1;
inline constexpr int CHUNK_KIND_02FD = 2;
inline constexpr int CHUNK_KIND_03FC = 3;
inline constexpr int CHUNK_KIND_04FB = 4;

struct KnownChunkId {
    int kind;
    std::uint32_t id;
};
extern const KnownChunkId KnownChunkIds[4];

// The kind (1..4) of the first known id whose upper 16 bits match, else 0.
int KnownChunkKind(std::uint32_t chunkId);

// Flash size in bytes for a flash id, 0 when the id is not known.
std::uint32_t FlashSizeForId(std::uint8_t flashId);

// Decodes a report of length bytes. A report shorter than 2 bytes or holding more than
// STB_MAX_CHUNKS records is refused with a nonzero code and info is left untouched.
ResultCode ParseStbInfo(const std::uint8_t* report, std::uint32_t length, StbInfo& info);

}  // namespace stb
