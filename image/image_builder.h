// Builds image bytes from a layout of chunks: places the chain, fills each header's offsets,
// length and CRC, and leaves every other byte 0xFF as erased flash. It builds what the layout
// says, legal or not, so that tests can make broken images on purpose; the pack command refuses
// a result that the image check would reject.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_format.h"

namespace stb {

// Layouts larger than this are refused rather than allocated.
inline constexpr std::uint64_t MAX_BUILT_IMAGE_SIZE = 4 * std::uint64_t{IMAGE_SIZE_4M};

struct ChunkLayout {
    std::uint32_t id = 0;
    std::string name;                // at most 16 bytes
    std::string version;             // at most 16 bytes
    std::vector<std::uint8_t> data;  // the bytes behind the 128-byte header
    bool withCrc = true;             // false: the header carries NO_CRC_MARK
    // Distance to the next header; by default the next header follows the data, and the last
    // chunk's is 0.
    std::optional<std::uint32_t> nextOffset;
    // The CRC range; by default the rest of the header and the data.
    std::optional<std::uint32_t> length;
};

struct ImageLayout {
    std::uint64_t imageSize = IMAGE_SIZE_2M;
    std::vector<ChunkLayout> chunks;
};

struct BuiltImage {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> chunkOffsets;  // file offset of each chunk's header
};

// Builds the layout; false with a reason when it cannot be laid out (a text too long, a chunk
// beyond the image's end, data running into the next header, a CRC range past the end).
bool BuildImage(const ImageLayout& layout, BuiltImage& image, std::string& error);

// Deterministic filler bytes, different for every seed.
std::vector<std::uint8_t> PatternData(std::size_t size, std::uint32_t seed);

// A typical 2 MiB factory image: boot loader, SN chunk, two code chunks with CRCs and a last
// data chunk without one.
inline constexpr std::uint32_t FACTORY_BOOT_ID = 0xE3000010;
inline constexpr const char* FACTORY_BOOT_VERSION = "Q5817B010203";
inline constexpr const char* FACTORY_SN_VERSION = "HW7726SN004213";
inline constexpr std::uint32_t FACTORY_KERNEL_ID = 0x02FD0200;
inline constexpr std::uint32_t FACTORY_APP_ID = 0x03FC0100;
inline constexpr std::uint32_t FACTORY_USERDATA_ID = 0x04FB0100;
ImageLayout FactoryImageLayout();

}  // namespace stb
