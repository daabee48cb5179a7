// Fuzzes the echo protocol's binary replies on plain buffers: the "version -r" report and one
// dump block. The first input byte picks the reply and, for a dump block, the destination's
// capacity, so that blocks near the end of a small destination are tried too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/crc32.h"
#include "fuzz/fuzz_check.h"
#include "protocol/echo_replies.h"

namespace {

using namespace stb;

constexpr std::uint32_t CAPACITIES[] = {0x400000, 0x200000, 4096, 1024, 12, 0};
constexpr std::size_t CAPACITY_COUNT = sizeof CAPACITIES / sizeof CAPACITIES[0];
constexpr std::size_t BLOCK_FIELDS_SIZE = 8;  // number, length

void FuzzInfoReply(const std::uint8_t* data, std::size_t size) {
    std::uint32_t revision = 0xDEADBEEF;
    StbInfo info;
    std::memset(&info, 0, sizeof info);
    const ResultCode rc = ParseEchoInfoReply(data, size, revision, info);
    if (rc == RC_SUCCESS) {
        FUZZ_CHECK(info.chunkCount <= STB_MAX_CHUNKS);
    }
}

void FuzzDumpBlock(std::uint32_t capacity, const std::uint8_t* data, std::size_t size) {
    EchoDumpBlock block;
    if (ParseEchoDumpBlock(data, size, capacity, block) != RC_SUCCESS) {
        return;
    }
    // What the dump copies must fit its block buffer and the destination.
    FUZZ_CHECK(block.length >= ECHO_DUMP_BLOCK_HEAD_SIZE);
    FUZZ_CHECK(block.length <= ECHO_DUMP_BLOCK_CAPACITY);
    FUZZ_CHECK(std::uint64_t{block.number} * ECHO_DUMP_BLOCK_STRIDE + block.length <= capacity);
    if (!block.good) {
        return;
    }
    const std::uint8_t* body = data + BLOCK_FIELDS_SIZE;
    if (IsBlankBlockHead(body)) {
        for (std::uint32_t i = 0; i < block.length; ++i) {
            FUZZ_CHECK(block.bytes[i] == ECHO_BLANK_FILL_BYTE);
        }
    } else {
        FUZZ_CHECK(size >= BLOCK_FIELDS_SIZE + block.length + 4);
        FUZZ_CHECK(std::memcmp(block.bytes, body, block.length) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BuildCrc32Table();
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    if (selector % 2 == 0) {
        FuzzInfoReply(data + 1, size - 1);
    } else {
        FuzzDumpBlock(CAPACITIES[(selector / 2) % CAPACITY_COUNT], data + 1, size - 1);
    }
    return 0;
}
