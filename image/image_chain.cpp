// The chain walk over an image's chunk headers, with its CRC check in 1 KiB pieces.
#include "image/image_chain.h"

#include <array>
#include <cstdio>

#include "common/crc32.h"

namespace stb {
namespace {

// Follows the chunk headers from offset 0 by their next offsets and decides whether the bytes form
// a legal image. The walk records each header it could read, then checks its id, its bounds and
// its CRC, and stops at the first fault. The report it leaves is what ChainFaultText turns into a
// sentence. A separate, looser search follows the same offsets to find the serial header.
// WalkImageChain also builds the CRC table, so it has to run before CrcOfRange is called on its
// own.
constexpr unsigned COMPLEMENT_SUM = 255;

// A short read leaves header as it was.
bool ReadHeader(ImageSource& image, std::uint64_t offset, ChunkHeader& header) {
    std::array<std::uint8_t, CHUNK_HEADER_SIZE> bytes{};
    if (image.ReadAt(offset, bytes.data(), bytes.size()) != bytes.size()) {
        return false;
    }
    header = DecodeChunkHeader(bytes.data());
    return true;
}

// For 0x01FE0100 the two top bytes are 0x01 and 0xFE, which add up to 255.
bool IdBytesComplement(std::uint32_t id) {
    return ((id >> 24) & 0xFF) + ((id >> 16) & 0xFF) == COMPLEMENT_SUM;
}

// Returns the 0 that callers take as "not legal". The chunks recorded so far stay in the report
// for the fault text.
std::uint32_t Fail(ChainReport& report, ChainFault fault, std::uint64_t offset) {
    report.fault = fault;
    report.faultOffset = offset;
    return 0;
}

}  // namespace

std::uint64_t ChunkSpanOf(std::uint32_t nextOffset, std::uint32_t length) {
    return nextOffset != 0 ? std::uint64_t{nextOffset} : std::uint64_t{length} + CRC_COVER_OFFSET;
}

// A count of 2500 is read as 1024, 1024 and 452 bytes. A count of 0 succeeds with crc at
// CRC32_START; after a failed read crc holds only a partial sum.
bool CrcOfRange(ImageSource& image, std::uint64_t offset, std::uint64_t count, std::uint32_t& crc) {
    std::array<std::uint8_t, CRC_PIECE_SIZE> piece{};
    crc = CRC32_START;
    while (count > 0) {
        // Compared before narrowing, so a large 64-bit count is not cut short.
        const std::size_t want =
            count < piece.size() ? static_cast<std::size_t>(count) : piece.size();
        if (image.ReadAt(offset, piece.data(), want) != want) {
            return false;
        }
        crc = Crc32Update(crc, piece.data(), static_cast<int>(want));
        offset += want;
        count -= want;
    }
    return true;
}

std::uint32_t WalkImageChain(ImageSource& image, std::uint32_t imageFlashSize,
                             ChainReport& report) {
    report = ChainReport{};
    BuildCrc32Table();
    const std::uint64_t fileLength = image.Length();
    std::uint64_t p = 0;
    while (p + CHUNK_HEADER_SIZE <= fileLength) {
        ChainChunk chunk;
        chunk.offset = p;
        if (!ReadHeader(image, p, chunk.header)) {
            return Fail(report, ChainFault::HeaderUnreadable, p);
        }
        const ChunkHeader& h = chunk.header;
        report.chunks.push_back(chunk);
        ChainChunk& recorded = report.chunks.back();
        if (report.chunks.size() > 1 && !IdBytesComplement(h.id)) {
            return Fail(report, ChainFault::IdComplement, p);
        }
        if (h.nextOffset > imageFlashSize) {
            return Fail(report, ChainFault::NextBeyondFlash, p);
        }
        if (h.nextOffset != 0) {
            if (h.nextOffset < CRC_COVER_OFFSET) {
                return Fail(report, ChainFault::NextTooSmall, p);
            }
            if (h.length > h.nextOffset - CRC_COVER_OFFSET) {
                return Fail(report, ChainFault::LengthOverNext, p);
            }
            if (p + h.nextOffset > fileLength) {
                return Fail(report, ChainFault::NextBeyondFile, p);
            }
        }
        // A transfer sends the chunk's span; one shorter than a header would leave the receiver's
        // chunk without its name, version and time texts.
        if (ChunkSpanOf(h.nextOffset, h.length) < CHUNK_HEADER_SIZE) {
            return Fail(report, ChainFault::SpanUnderHeader, p);
        }
        // A chunk without a CRC is written all the same, so its extent is bounded too.
        if (p + CRC_COVER_OFFSET + h.length > fileLength) {
            return Fail(report, ChainFault::DataBeyondFile, p);
        }
        if (h.crc != NO_CRC_MARK) {
            if (!CrcOfRange(image, p + CRC_COVER_OFFSET, h.length, recorded.computedCrc)) {
                return Fail(report, ChainFault::DataUnreadable, p);
            }
            recorded.crc = recorded.computedCrc == h.crc ? CrcStatus::Ok : CrcStatus::Bad;
            if (recorded.crc == CrcStatus::Bad) {
                return Fail(report, ChainFault::CrcMismatch, p);
            }
        }
        if (report.chunks.size() > MAX_IMAGE_CHUNKS) {
            return Fail(report, ChainFault::TooManyChunks, p);
        }
        if (h.nextOffset == 0) {
            break;
        }
        p += h.nextOffset;
    }
    if (report.chunks.empty()) {
        return Fail(report, ChainFault::NoHeader, 0);
    }
    return static_cast<std::uint32_t>(report.chunks.size());
}

std::uint32_t CheckImageChain(ImageSource& image, std::uint32_t imageFlashSize) {
    ChainReport report;
    return WalkImageChain(image, imageFlashSize, report);
}

std::string ChainFaultText(const ChainReport& report) {
    // An unreadable header was never recorded; every other fault is the last chunk's.
    const bool recorded = report.fault != ChainFault::HeaderUnreadable && !report.chunks.empty();
    const std::size_t index = recorded ? report.chunks.size() - 1 : report.chunks.size();
    char where[64];
    std::snprintf(where, sizeof where, "chunk %zu at offset 0x%08llX: ", index,
                  static_cast<unsigned long long>(report.faultOffset));
    const ChunkHeader h = recorded ? report.chunks.back().header : ChunkHeader{};
    char detail[160];
    switch (report.fault) {
        case ChainFault::None:
            return "";
        case ChainFault::NoHeader:
            return "the file is shorter than one 128-byte chunk header";
        case ChainFault::HeaderUnreadable:
            std::snprintf(detail, sizeof detail, "the header cannot be read");
            break;
        case ChainFault::IdComplement:
            std::snprintf(detail, sizeof detail,
                          "id 0x%08X: its first two bytes do not add up to 255", h.id);
            break;
        case ChainFault::NextBeyondFlash:
            std::snprintf(detail, sizeof detail, "next offset 0x%08X is beyond the flash size",
                          h.nextOffset);
            break;
        case ChainFault::NextTooSmall:
            std::snprintf(detail, sizeof detail, "next offset 0x%08X is below 16", h.nextOffset);
            break;
        case ChainFault::LengthOverNext:
            std::snprintf(detail, sizeof detail,
                          "length 0x%08X runs into the next header (next offset 0x%08X)", h.length,
                          h.nextOffset);
            break;
        case ChainFault::SpanUnderHeader:
            std::snprintf(detail, sizeof detail,
                          "length 0x%08X, next offset 0x%08X: its span is shorter than its "
                          "128-byte header",
                          h.length, h.nextOffset);
            break;
        case ChainFault::DataBeyondFile:
            std::snprintf(detail, sizeof detail, "length 0x%08X runs past the end of the file",
                          h.length);
            break;
        case ChainFault::NextBeyondFile:
            std::snprintf(detail, sizeof detail, "next offset 0x%08X runs past the end of the file",
                          h.nextOffset);
            break;
        case ChainFault::DataUnreadable:
            std::snprintf(detail, sizeof detail, "the chunk data cannot be read");
            break;
        case ChainFault::CrcMismatch:
            std::snprintf(detail, sizeof detail, "CRC 0x%08X stored, 0x%08X computed", h.crc,
                          report.chunks.back().computedCrc);
            break;
        case ChainFault::TooManyChunks:
            std::snprintf(detail, sizeof detail, "the chain holds more than %u chunks",
                          MAX_IMAGE_CHUNKS);
            break;
    }
    return std::string(where) + detail;
}

std::optional<ChunkHeader> FindSnHeader(ImageSource& image) {
    const std::uint64_t fileLength = image.Length();
    std::uint64_t p = 0;
    // A legal chain holds at most MAX_IMAGE_CHUNKS headers; looking further only costs time on
    // files that the chain check refuses anyway.
    for (std::uint32_t visited = 0;
         visited < MAX_IMAGE_CHUNKS && p + CHUNK_HEADER_SIZE <= fileLength; ++visited) {
        ChunkHeader header;
        if (!ReadHeader(image, p, header)) {
            return std::nullopt;
        }
        if (header.id == SN_CHUNK_ID) {
            return header;
        }
        // Adding 0 would read the same header again.
        if (header.nextOffset == 0) {
            return std::nullopt;
        }
        // The offset is unchecked here. The loop condition ends the search when it leads past the
        // file, and the visit limit bounds a chain of tiny steps.
        p += header.nextOffset;
    }
    return std::nullopt;
}

}  // namespace stb
