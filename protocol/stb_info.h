// The receiver's description of itself: flash id and size, damage flag and the chunks now in its
// flash, decoded from the binary report that both protocol generations deliver; and the version
// of its boot loader, which the same query learns beside the report.
#pragma once

#include <cstdint>

#include "common/no_crc_mark.h"
#include "common/result_code.h"

namespace stb {

inline constexpr std::uint32_t STB_MAX_CHUNKS = 16;
inline constexpr std::uint32_t STB_CHUNK_RECORD_SIZE = 128;
inline constexpr std::uint32_t STB_TEXT_FIELD_SIZE = 16;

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
    std::uint32_t flashId;  // the report's first byte, which flashSize follows from
    std::uint32_t flashSize;
    std::uint32_t dataDestroyed;
    std::uint32_t chunkCount;
    StbChunk chunks[STB_MAX_CHUNKS];
    // The packet boot loader's version word, or the echo loader's revision; 0 when the loader
    // gave none. Not part of the report: set by whoever asked for both.
    std::uint32_t loaderVersion;
};

// Kinds of the known chunk ids, named by the upper 16 bits they match.
enum class ChunkKind { None, IdE300, Id02FD, Id03FC, Id04FB };

struct KnownChunkId {
    ChunkKind kind;
    std::uint32_t id;
};
extern const KnownChunkId KnownChunkIds[4];

// The kind of the first known id whose upper 16 bits match, else ChunkKind::None.
ChunkKind KnownChunkKind(std::uint32_t chunkId);

// These kinds never carry a CRC of their own: the report gives them NO_CRC_MARK, whatever the
// receiver sent.
bool ReportedWithoutCrc(std::uint32_t chunkId);

// Flash size in bytes for a flash id, 0 when the id is not known.
std::uint32_t FlashSizeForId(std::uint8_t flashId);

// True when bytes is the flash size of some known flash id.
bool IsKnownFlashSize(std::uint32_t bytes);

// Decodes a report of length bytes; loaderVersion is left as it was. A report shorter than 2
// bytes or holding more than STB_MAX_CHUNKS records is refused with a nonzero code and info is
// left untouched.
ResultCode ParseStbInfo(const std::uint8_t* report, std::uint32_t length, StbInfo& info);

}  // namespace stb
