// Fuzzes the decoder of the receiver's chunk report. A refused report leaves the description
// untouched; an accepted one holds exactly the records that fit and the fixed rules of the ids.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "protocol/stb_info.h"

namespace {

constexpr std::uint8_t UNTOUCHED = 0x5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stb;
    StbInfo info;
    std::memset(&info, UNTOUCHED, sizeof info);
    StbInfo before;
    std::memcpy(&before, &info, sizeof info);
    const auto length = static_cast<std::uint32_t>(size);
    if (ParseStbInfo(data, length, info) != RC_SUCCESS) {
        FUZZ_CHECK(std::memcmp(&before, &info, sizeof info) == 0);
        return 0;
    }
    FUZZ_CHECK(size >= 2);
    FUZZ_CHECK(info.chunkCount == (length - 2) / STB_CHUNK_RECORD_SIZE);
    FUZZ_CHECK(info.chunkCount <= STB_MAX_CHUNKS);
    FUZZ_CHECK(info.flashSize == FlashSizeForId(data[0]));
    FUZZ_CHECK(info.dataDestroyed == data[1]);
    for (std::uint32_t k = 0; k < info.chunkCount; ++k) {
        const StbChunk& chunk = info.chunks[k];
        const ChunkKind kind = KnownChunkKind(chunk.id);
        if (kind == ChunkKind::IdE300 || kind == ChunkKind::Id04FB) {
            FUZZ_CHECK(chunk.crc == NO_CRC_MARK);
        }
        FUZZ_CHECK(chunk.spare[0] == 0 && chunk.spare[1] == 0);
    }
    return 0;
}
