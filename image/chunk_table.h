// The table of the image last accepted (entry 0 stands for "allcode", the others for
// the chunks behind the boot loader, or for a single-chunk image its one chunk), and the Upgrade
// Type list that is built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_chain.h"
#include "image/image_source.h"

namespace stb {

inline constexpr std::uint32_t CHUNK_TABLE_CAPACITY = MAX_IMAGE_CHUNKS;

struct ChunkEntry {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint32_t nextOffset = 0;
    std::uint32_t fileOffset = 0;
    std::uint32_t selected = 0;  // 1: the chunk is to be written
    std::string name;
};

struct ChunkTable {
    std::uint32_t chunkCount = 0;  // entries 0 .. chunkCount - 1 are in use
    std::array<ChunkEntry, CHUNK_TABLE_CAPACITY> entries{};
};

// One item of the Upgrade Type list and the table index it stands for; the item
// "allcode + bootloader" stands for chunkCount (the whole file).
struct UpgradeTypeItem {
    std::string text;
    std::uint32_t tableIndex = 0;
};

inline constexpr const char* ALLCODE_NAME = "allcode";
inline constexpr const char* ALLCODE_BOOTLOADER_NAME = "allcode + bootloader";

// Fills entries 0 .. count - 1 from the chain of an image whose check counted count chunks, and
// sets singleChunkImage. True when all count entries were read; otherwise (a count beyond the
// table, or a header that can no longer be read) false with chunkCount 0.
bool ReadChunkTable(ImageSource& image, std::uint32_t count, ChunkTable& table,
                    bool& singleChunkImage);

// Bytes a transfer of the entry sends: nextOffset, or length + 16 for the last chunk.
std::uint64_t ChunkSpan(const ChunkEntry& entry);

// The Upgrade Type items in table order: 0x05FA chunks never, 0x08F79990 only as a single-chunk
// image, and "allcode + bootloader" last unless the image is a single-chunk image.
std::vector<UpgradeTypeItem> BuildUpgradeTypeList(const ChunkTable& table, bool singleChunkImage);

}  // namespace stb
