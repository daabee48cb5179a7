// What one transfer step of a plan sends. Mostly the entry's span of image bytes; but a chunk
// that ends the image's chain, written into a place of the receiver's layout that does not end
// the receiver's chain, takes that place: its header's next names the place's span (those bytes
// lie before the range the chunk's CRC covers), whether or not the chunk fills the place, and
// any rest of the place is sent erased, so that the receiver's chunks behind it stay linked and
// in their places.
#pragma once

#include <cstdint>
#include <vector>

#include "image/chunk_table.h"
#include "image/upgrade_plan.h"

namespace stb {

inline constexpr std::uint8_t ERASED_BYTE = 0xFF;

struct TransferShape {
    std::uint64_t imageOffset = 0;  // where the chunk begins in the image
    std::uint64_t imageLength = 0;  // image bytes sent from there
    std::uint64_t sentLength = 0;   // all bytes sent: imageLength, or the span of its place
    // The header's next is sent as the place's span (sentLength): the place is not the last of
    // the receiver's chain, which must go on behind it.
    bool takesPlace = false;
};

// The shape of a transfer of entry (the table's entry index) at step.
TransferShape TransferShapeOf(const PlanStep& step, const ChunkEntry& entry,
                              std::uint32_t entryIndex);

// True when a chunk that ends the image's chain is given a place that does not end the
// receiver's, and so must take its span.
bool EndingChunkInOpenPlace(const ChunkEntry& entry, std::uint32_t placeSpan);

// The bytes the step sends, into sent. false when they lie outside imageBytes.
bool BuildTransferBytes(const TransferShape& shape, const std::vector<std::uint8_t>& imageBytes,
                        std::vector<std::uint8_t>& sent);

}  // namespace stb
