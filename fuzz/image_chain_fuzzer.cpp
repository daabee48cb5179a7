// Fuzzes the image check over a file's bytes: the chain walk and its plain check, the chunk
// table read from the chain the check accepted, the serial-number header search and the Browse
// verdict. Besides memory errors it checks that the walk, the table and the list agree, that an
// accepted chain lies within the file, and that the texts shown of it are printable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/printable_text.h"
#include "fuzz/fuzz_check.h"
#include "image/chunk_table.h"
#include "image/image_acceptance.h"
#include "image/image_chain.h"
#include "image/image_source.h"

namespace {

using namespace stb;

void CheckTableAgreesWithWalk(const ChainReport& report, const ChunkTable& table,
                              bool singleChunkImage, std::uint64_t fileLength) {
    const std::uint32_t n = table.chunkCount;
    FUZZ_CHECK(n == report.chunks.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        const ChunkEntry& entry = table.entries[i];
        const ChainChunk& chunk = report.chunks[i];
        FUZZ_CHECK(entry.id == chunk.header.id);
        FUZZ_CHECK(entry.nextOffset == chunk.header.nextOffset);
        if (i > 0) {
            FUZZ_CHECK(entry.fileOffset == chunk.offset);
            FUZZ_CHECK(entry.fileOffset + std::uint64_t{CHUNK_HEADER_SIZE} <= fileLength);
        }
    }
    FUZZ_CHECK(!singleChunkImage || n == 1);
    for (const UpgradeTypeItem& item : BuildUpgradeTypeList(table, singleChunkImage)) {
        FUZZ_CHECK(item.tableIndex <= n);
    }
}

// An accepted chain lies within the file: every chunk's data and every next header's start.
void CheckChainWithinFile(const ChainReport& report, std::uint64_t fileLength) {
    for (const ChainChunk& chunk : report.chunks) {
        FUZZ_CHECK(chunk.offset + CRC_COVER_OFFSET + chunk.header.length <= fileLength);
        FUZZ_CHECK(chunk.offset + chunk.header.nextOffset <= fileLength);
    }
}

// The texts a person is shown hold nothing a terminal would act on.
void CheckShownTextsArePrintable(const ChainReport& report) {
    for (const ChainChunk& chunk : report.chunks) {
        for (const std::string& shown : {PrintableText(FieldText(chunk.header.name)),
                                         PrintableText(FieldText(chunk.header.version))}) {
            for (const char c : shown) {
                FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    MemoryImage image(bytes);
    const std::uint32_t flashSize = FlashSizeForLength(bytes.size());

    ChainReport report;
    const std::uint32_t n = WalkImageChain(image, flashSize, report);
    ChainReport again;
    FUZZ_CHECK(WalkImageChain(image, flashSize, again) == n);
    FUZZ_CHECK(n <= MAX_IMAGE_CHUNKS);
    FUZZ_CHECK((n == 0) == (report.fault != ChainFault::None));
    FUZZ_CHECK(n == 0 || report.chunks.size() == n);
    FUZZ_CHECK(n > 0 || !ChainFaultText(report).empty());

    CheckShownTextsArePrintable(report);
    if (n > 0) {
        CheckChainWithinFile(report, bytes.size());
        ChunkTable table;
        bool single = false;
        FUZZ_CHECK(ReadChunkTable(image, n, table, single));
        CheckTableAgreesWithWalk(report, table, single, bytes.size());
    }
    // The table read must also stay within the file and the table for counts the check did not
    // give.
    for (const std::uint32_t count : {CHUNK_TABLE_CAPACITY, CHUNK_TABLE_CAPACITY + 1}) {
        ChunkTable table;
        bool single = false;
        if (ReadChunkTable(image, count, table, single)) {
            FUZZ_CHECK(table.chunkCount == count);
        } else {
            FUZZ_CHECK(table.chunkCount == 0);
        }
    }

    if (const auto sn = FindSnHeader(image)) {
        FUZZ_CHECK(sn->id == SN_CHUNK_ID);
    }

    const ImageInspection seen = InspectImage(image);
    FUZZ_CHECK(seen.fileLength == bytes.size());
    if (seen.verdict == ImageVerdict::Accepted) {
        FUZZ_CHECK(bytes.size() == IMAGE_SIZE_2M || bytes.size() == IMAGE_SIZE_4M);
        FUZZ_CHECK(!seen.chain.chunks.empty() && seen.chain.chunks.size() <= MAX_IMAGE_CHUNKS);
    }
    return 0;
}
