// Decoding of chunk headers and the size rule.
#include "image/image_format.h"

#include <algorithm>

#include "common/big_endian.h"

namespace stb {

// Turns raw header bytes into fields, reads text fields as strings and picks the flash size for a
// file length; the caller must supply at least 64 readable header bytes.
ChunkHeader DecodeChunkHeader(const std::uint8_t* header) {
    ChunkHeader decoded;
    decoded.id = LoadBe32(header + HEADER_ID_OFFSET);
    decoded.length = LoadBe32(header + HEADER_LENGTH_OFFSET);
    decoded.nextOffset = LoadBe32(header + HEADER_NEXT_OFFSET);
    decoded.crc = LoadBe32(header + HEADER_CRC_OFFSET);
    std::copy_n(header + HEADER_NAME_OFFSET, HEADER_TEXT_SIZE, decoded.name.begin());
    std::copy_n(header + HEADER_VERSION_OFFSET, HEADER_TEXT_SIZE, decoded.version.begin());
    std::copy_n(header + HEADER_TIME_OFFSET, HEADER_TEXT_SIZE, decoded.time.begin());
    return decoded;
}

std::string FieldText(const HeaderText& field) {
    // "Q5817B010203" padded with four NULs comes back as 12 characters.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

// This never rejects a length; InspectImage does, by comparing it with the result.
std::uint32_t FlashSizeForLength(std::uint64_t fileLength) {
    return fileLength > IMAGE_SIZE_THRESHOLD ? IMAGE_SIZE_4M : IMAGE_SIZE_2M;
}

}  // namespace stb
