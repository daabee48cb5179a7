// The check that decides whether bytes are a legal image: the chain of chunk headers from offset
// 0, the complement rule of the ids, the bounds of every offset and length, and each chunk's CRC.
// Also the search for the serial-number header along the same chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_format.h"
#include "image/image_source.h"

namespace stb {

// The chunk table has room for this many chunks; a longer chain is not a legal image.
inline constexpr std::uint32_t MAX_IMAGE_CHUNKS = 16;

enum class CrcStatus { Ok, Bad, NotChecked };

enum class ChainFault {
    None,
    NoHeader,  // the file is shorter than one header
    HeaderUnreadable,
    IdComplement,     // byte 0 + byte 1 of a later chunk's id is not 255
    NextBeyondFlash,  // nextOffset larger than the flash size
    NextTooSmall,     // nonzero nextOffset below 16
    LengthOverNext,   // the CRC range runs into the next header
    SpanUnderHeader,  // the chunk's span (next offset, or length + 16 when last) is under 128
    DataBeyondFile,   // the chunk's data, CRC or not, runs past the end of the file
    NextBeyondFile,   // the next header would start past the end of the file
    DataUnreadable,
    CrcMismatch,
    TooManyChunks,
};

struct ChainChunk {
    std::uint64_t offset = 0;  // file offset of the header
    ChunkHeader header;
    CrcStatus crc = CrcStatus::NotChecked;
    std::uint32_t computedCrc = 0;  // meaningful when crc is Ok or Bad
};

// What a walk of the chain saw. On a fault, the last chunk is the one at fault (absent when its
// header could not be read) and faultOffset is where the walk stopped.
struct ChainReport {
    std::vector<ChainChunk> chunks;
    ChainFault fault = ChainFault::None;
    std::uint64_t faultOffset = 0;
};

// Walks the chain and records every chunk; returns the number of chunks, 0 when the bytes are
// not a legal image for this flash size.
std::uint32_t WalkImageChain(ImageSource& image, std::uint32_t imageFlashSize, ChainReport& report);

// The same check without the record.
std::uint32_t CheckImageChain(ImageSource& image, std::uint32_t imageFlashSize);

// Bytes a chunk occupies and a transfer of it sends: nextOffset, or length + 16 for the last chunk.
std::uint64_t ChunkSpanOf(std::uint32_t nextOffset, std::uint32_t length);

// The CRC of count bytes at offset, read in pieces of CRC_PIECE_SIZE; false on a short read.
bool CrcOfRange(ImageSource& image, std::uint64_t offset, std::uint64_t count, std::uint32_t& crc);

// A person-readable reason for a fault, naming the chunk and the offsets involved.
std::string ChainFaultText(const ChainReport& report);

// The first header along the chain from offset 0 whose id is SN_CHUNK_ID; checks nothing else.
std::optional<ChunkHeader> FindSnHeader(ImageSource& image);

}  // namespace stb
