// Shaping a transfer step and building the bytes it sends.
#include "image/transfer_bytes.h"

#include <algorithm>

#include "common/big_endian.h"
#include "image/image_format.h"

namespace stb {

bool EndingChunkInOpenPlace(const ChunkEntry& entry, std::uint32_t placeSpan) {
    return entry.nextOffset == 0 && placeSpan != 0;
}

TransferShape TransferShapeOf(const PlanStep& step, const ChunkEntry& entry,
                              std::uint32_t entryIndex) {
    TransferShape shape;
    // Entry 0 is sent from the image's start.
    shape.imageOffset = entryIndex != 0 ? entry.fileOffset : 0;
    shape.imageLength = ChunkSpan(entry);
    // A place too small for the chunk is refused by the plan; it is never taken.
    shape.takesPlace = EndingChunkInOpenPlace(entry, step.span) && step.span >= shape.imageLength;
    shape.sentLength = shape.takesPlace ? std::uint64_t{step.span} : shape.imageLength;
    return shape;
}

bool BuildTransferBytes(const TransferShape& shape, const std::vector<std::uint8_t>& imageBytes,
                        std::vector<std::uint8_t>& sent) {
    if (shape.imageOffset > imageBytes.size() ||
        imageBytes.size() - shape.imageOffset < shape.imageLength) {
        return false;
    }
    const auto from = imageBytes.begin() + static_cast<std::ptrdiff_t>(shape.imageOffset);
    sent.assign(from, from + static_cast<std::ptrdiff_t>(shape.imageLength));
    // A chunk that takes a place ends its image's chain: length + 16 bytes, its whole header
    // field of next among them. An exact fit adds no filler, yet its next still names the place.
    if (shape.takesPlace) {
        sent.resize(static_cast<std::size_t>(shape.sentLength), ERASED_BYTE);
        StoreBe32(sent.data() + HEADER_NEXT_OFFSET, static_cast<std::uint32_t>(shape.sentLength));
    }
    return true;
}

}  // namespace stb
