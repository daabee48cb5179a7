// Building the chunk table from an accepted image and the Upgrade Type list from the table.
#include "image/chunk_table.h"

#include <algorithm>
#include <array>

namespace stb {
namespace {

// A short read counts as failure, so header is assigned only from a full set of header bytes and
// otherwise keeps its old value.
bool ReadHeaderAt(ImageSource& image, std::uint64_t offset, ChunkHeader& header) {
    std::array<std::uint8_t, CHUNK_HEADER_SIZE> bytes{};
    if (image.ReadAt(offset, bytes.data(), bytes.size()) != bytes.size()) {
        return false;
    }
    header = DecodeChunkHeader(bytes.data());
    return true;
}

// Undoes the "allcode" form that ReadChunkTable gives entry 0: the header's own name and length
// replace the fixed name and the zero length. The offset stays 0 because the one chunk starts the
// file.
void TakeWholeChunk(ChunkEntry& entry, const ChunkHeader& header) {
    entry.id = header.id;
    entry.length = header.length;
    entry.nextOffset = header.nextOffset;
    entry.fileOffset = 0;
    entry.name = FieldText(header.name);
}

}  // namespace

// Follows the chain by each header's nextOffset. The count is published only at the end, so a
// failure part way leaves chunkCount 0 even though some entries have already been overwritten.
bool ReadChunkTable(ImageSource& image, std::uint32_t count, ChunkTable& table,
                    bool& singleChunkImage) {
    singleChunkImage = false;
    table.chunkCount = 0;
    if (count > CHUNK_TABLE_CAPACITY) {
        return false;
    }
    ChunkHeader first;
    std::uint64_t p = 0;
    std::uint32_t filled = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        ChunkHeader header;
        if (!ReadHeaderAt(image, p, header)) {
            return false;
        }
        ChunkEntry& entry = table.entries[i];
        entry.id = header.id;
        entry.nextOffset = header.nextOffset;
        if (i == 0) {
            // Kept for the single-chunk test after the loop, since entry 0 doesn't hold the
            // header's name or length.
            first = header;
            entry.name = ALLCODE_NAME;
            entry.length = 0;
            entry.fileOffset = 0;
        } else {
            const ChunkEntry& before = table.entries[i - 1];
            entry.length = header.length;
            entry.name = FieldText(header.name);
            // Offsets add up along the chain: with nextOffset 0x20000 in entry 0 and 0x8000 in
            // entry 1, entry 1 lies at 0x20000 and entry 2 at 0x28000.
            entry.fileOffset = before.fileOffset + before.nextOffset;
        }
        filled = i + 1;
        // A zero nextOffset ends the chain. Going on would read the same header again, as p would
        // not move.
        if (header.nextOffset == 0) {
            break;
        }
        p += header.nextOffset;
    }
    // A chain that ends before count headers were read is refused; one that goes on past count is
    // not noticed here.
    if (filled != count) {
        return false;
    }
    if (count == 1 && IdHigh(first.id) == SINGLE_CHUNK_ID_HIGH) {
        TakeWholeChunk(table.entries[0], first);
        singleChunkImage = true;
    }
    table.chunkCount = count;
    return true;
}

std::uint64_t ChunkSpan(const ChunkEntry& entry) {
    return ChunkSpanOf(entry.nextOffset, entry.length);
}

// Each item keeps its table index, because skipped entries make list positions and indexes differ.
// With three entries of which entry 1 is never listed, the items carry 0, 2 and, for the whole
// file, 3.
std::vector<UpgradeTypeItem> BuildUpgradeTypeList(const ChunkTable& table, bool singleChunkImage) {
    std::vector<UpgradeTypeItem> items;
    const std::uint32_t count = std::min(table.chunkCount, CHUNK_TABLE_CAPACITY);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ChunkEntry& entry = table.entries[i];
        if (IdHigh(entry.id) == NEVER_LISTED_ID_HIGH) {
            continue;
        }
        if (entry.id == SINGLE_ONLY_ID && !singleChunkImage) {
            continue;
        }
        items.push_back({entry.name, i});
    }
    if (!singleChunkImage) {
        items.push_back({ALLCODE_BOOTLOADER_NAME, table.chunkCount});
    }
    return items;
}

}  // namespace stb
