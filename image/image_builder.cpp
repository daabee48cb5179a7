// Laying out chunks, writing their headers and computing their CRCs.
#include "image/image_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/big_endian.h"
#include "common/crc32.h"

namespace stb {
namespace {

// Turns a list of chunks into image bytes in two passes, and supplies deterministic filler and a
// sample layout to build from. The first pass starts from bytes that are all 0xFF, places each
// chunk and writes its header with a mark in place of the CRC. The second runs from the last chunk
// to the first and replaces the mark where a CRC is wanted. BuildImage wraps both so that a
// failure hands back an empty image and a reason.
constexpr std::uint8_t ERASED_BYTE = 0xFF;

std::string ChunkName(std::size_t k, const ChunkLayout& chunk) {
    return "chunk " + std::to_string(k) + " (" + chunk.name + ")";
}

// The caller must have checked that text has at most 16 bytes, or the copy runs into the next
// field. Shorter text is padded with NULs; text of exactly 16 bytes has no NUL, which FieldText
// accepts.
void PutText(std::uint8_t* field, const std::string& text) {
    std::memset(field, 0, HEADER_TEXT_SIZE);
    std::memcpy(field, text.data(), text.size());
}

bool Refuse(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

bool LayOut(const ImageLayout& layout, BuiltImage& image, std::string& error) {
    image = BuiltImage{};
    // Checked before the allocation below, so an absurd size costs no memory; the limit is 16 MiB.
    if (layout.imageSize > MAX_BUILT_IMAGE_SIZE) {
        return Refuse(error, "image size " + std::to_string(layout.imageSize) + " is too large");
    }
    if (layout.chunks.empty()) {
        return Refuse(error, "the layout holds no chunk");
    }
    image.bytes.assign(static_cast<std::size_t>(layout.imageSize), ERASED_BYTE);
    std::vector<std::uint32_t> lengths;
    std::uint64_t p = 0;
    for (std::size_t k = 0; k < layout.chunks.size(); ++k) {
        const ChunkLayout& chunk = layout.chunks[k];
        const bool last = k + 1 == layout.chunks.size();
        if (chunk.name.size() > HEADER_TEXT_SIZE || chunk.version.size() > HEADER_TEXT_SIZE) {
            return Refuse(error, ChunkName(k, chunk) + ": name and version hold at most 16 bytes");
        }
        const std::uint64_t used = CHUNK_HEADER_SIZE + std::uint64_t{chunk.data.size()};
        if (p + used > layout.imageSize) {
            return Refuse(error, ChunkName(k, chunk) + " at offset " + std::to_string(p) +
                                     " does not fit into the image");
        }
        // With 0x100 data bytes, used is 0x180: by default the next header starts 0x180 further
        // on, and the CRC length is 0x170.
        const std::uint64_t next = chunk.nextOffset ? *chunk.nextOffset : (last ? 0 : used);
        // Headers may not overlap the chunk before them. The last chunk is exempt, since its
        // offset is only stored and places nothing.
        if (!last && next < used) {
            return Refuse(error, ChunkName(k, chunk) +
                                     ": its next offset leaves no room for "
                                     "its header and data");
        }
        // Both values go into 32-bit header fields. The subtraction cannot wrap, because used is
        // at least 128.
        if (next > UINT32_MAX || used - CRC_COVER_OFFSET > UINT32_MAX) {
            return Refuse(error, ChunkName(k, chunk) + " is too large");
        }
        const std::uint32_t length =
            chunk.length ? *chunk.length : static_cast<std::uint32_t>(used - CRC_COVER_OFFSET);
        std::uint8_t* header = image.bytes.data() + p;
        StoreBe32(header + HEADER_ID_OFFSET, chunk.id);
        StoreBe32(header + HEADER_LENGTH_OFFSET, length);
        StoreBe32(header + HEADER_NEXT_OFFSET, static_cast<std::uint32_t>(next));
        StoreBe32(header + HEADER_CRC_OFFSET, NO_CRC_MARK);
        PutText(header + HEADER_NAME_OFFSET, chunk.name);
        PutText(header + HEADER_VERSION_OFFSET, chunk.version);
        // Header bytes 48 to 127 are not written and stay 0xFF; they still count towards the CRC.
        std::copy(chunk.data.begin(), chunk.data.end(), header + CHUNK_HEADER_SIZE);
        image.chunkOffsets.push_back(p);
        lengths.push_back(length);
        p += next;
    }
    BuildCrc32Table();
    // From the last chunk back, so that a CRC range reaching into a later header (a deliberately
    // broken layout) covers that header's final CRC.
    for (std::size_t k = layout.chunks.size(); k-- > 0;) {
        // Such a chunk keeps the NO_CRC_MARK from the first pass.
        if (!layout.chunks[k].withCrc) {
            continue;
        }
        const std::uint64_t start = image.chunkOffsets[k] + CRC_COVER_OFFSET;
        if (start + lengths[k] > layout.imageSize) {
            return Refuse(error, ChunkName(k, layout.chunks[k]) +
                                     ": its CRC range runs past the end of the image");
        }
        // The range starts at header byte 16, just behind the CRC field at 12 to 15, so storing
        // the result does not change the bytes it was computed from.
        StoreBe32(image.bytes.data() + image.chunkOffsets[k] + HEADER_CRC_OFFSET,
                  Crc32Of(image.bytes.data() + start, lengths[k]));
    }
    return true;
}

}  // namespace

bool BuildImage(const ImageLayout& layout, BuiltImage& image, std::string& error) {
    if (!LayOut(layout, image, error)) {
        // LayOut may have placed several chunks before it failed; they are dropped here.
        image = BuiltImage{};
        return false;
    }
    return true;
}

std::vector<std::uint8_t> PatternData(std::size_t size, std::uint32_t seed) {
    // A linear congruential sequence: cheap, and every byte depends on the seed.
    constexpr std::uint32_t LCG_MULTIPLIER = 1664525u;
    constexpr std::uint32_t LCG_INCREMENT = 1013904223u;
    std::vector<std::uint8_t> data(size);
    constexpr std::uint32_t SEED_SPREAD = 2654435761u;  // nearby seeds start far apart
    // Unsigned arithmetic wraps at 32 bits. The multiplier is odd, so two different seeds cannot
    // begin with the same state.
    std::uint32_t state = seed * SEED_SPREAD + 1;
    for (auto& byte : data) {
        state = state * LCG_MULTIPLIER + LCG_INCREMENT;
        // The top byte is taken because the low bits of such a sequence repeat after short
        // periods.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

// The spans exceed the chunks' sizes and leave 0xFF gaps. Headers land at 0, 0x10000, 0x20000,
// 0xA0000 and 0x1A0000; the last chunk ends at 0x1A0480, inside the 2 MiB.
ImageLayout FactoryImageLayout() {
    constexpr std::uint32_t BOOT_SPAN = 0x10000;
    constexpr std::uint32_t SN_SPAN = 0x10000;
    constexpr std::uint32_t KERNEL_SPAN = 0x80000;
    constexpr std::uint32_t APP_SPAN = 0x100000;
    ImageLayout layout;
    layout.imageSize = IMAGE_SIZE_2M;
    layout.chunks = {
        {FACTORY_BOOT_ID, "bootloader", FACTORY_BOOT_VERSION, PatternData(0x3000, 1), true,
         BOOT_SPAN, std::nullopt},
        {SN_CHUNK_ID, "serial", FACTORY_SN_VERSION, PatternData(0x100, 2), true, SN_SPAN,
         std::nullopt},
        {FACTORY_KERNEL_ID, "kernel", "K2.4.27", PatternData(0xC000, 3), true, KERNEL_SPAN,
         std::nullopt},
        {FACTORY_APP_ID, "application", "A1.10", PatternData(0x8000, 4), true, APP_SPAN,
         std::nullopt},
        {FACTORY_USERDATA_ID, "userdata", "D1", std::vector<std::uint8_t>(0x400, 0x00), false,
         std::nullopt, std::nullopt},
    };
    return layout;
}

}  // namespace stb
