// Generates the factory flash described in factory_flash.h.
#include "sim/factory_flash.h"

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "common/no_crc_mark.h"
#include "sim/flash_model.h"

namespace stb::sim {
namespace {

// Builds the whole flash image in memory from a table of chunk plans laid over a buffer of erased
// bytes. BuildFactoryFlash derives the larger chunks' places from the flash size, and WriteChunk
// writes each plan's header, texts, data and checksum into the buffer. Equal layouts give equal
// images.
constexpr std::uint32_t TEXT_FIELD_BYTES = 16;
constexpr std::uint32_t NAME_FIELD = 16;
constexpr std::uint32_t VERSION_FIELD = 32;
constexpr std::uint32_t TIME_FIELD = 48;
constexpr char FACTORY_TIME_TEXT[] = "2026-01-15";
constexpr std::uint32_t SMALL_CHUNK_ROOM = 0x10000;
constexpr std::uint32_t CODE_AREA_START = 2 * SMALL_CHUNK_ROOM;
constexpr std::uint32_t SN_DATA_BYTES = 256;

struct ChunkPlan {
    std::uint32_t id;
    const char* name;
    std::string version;
    std::uint32_t offset;
    // Distance from this header to the next, not an absolute offset; 0 ends the chain. At 2 MiB,
    // maincode at 0x20000 plus 0x100000 leads to resource at 0x120000.
    std::uint32_t next;
    std::uint32_t dataBytes;  // bytes of data after the 128-byte header
    bool withCrc;
};

void PutText(std::uint8_t* field, const std::string& text) {
    std::memset(field, 0, TEXT_FIELD_BYTES);
    // Copies at most 15 bytes, so longer text is cut and a zero still ends the field.
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), TEXT_FIELD_BYTES - 1));
}

void WriteChunk(std::vector<std::uint8_t>& flash, const ChunkPlan& plan) {
    std::uint8_t* h = flash.data() + plan.offset;
    std::memset(h, 0, CHUNK_HEADER_BYTES);
    // Counted from CHUNK_CRC_START, not from the header's start: sn gives 128 - 16 + 256 = 368.
    const std::uint32_t length = CHUNK_HEADER_BYTES - CHUNK_CRC_START + plan.dataBytes;
    StoreBe32(h, plan.id);
    StoreBe32(h + 4, length);
    StoreBe32(h + CHUNK_NEXT_OFFSET_FIELD, plan.next);
    PutText(h + NAME_FIELD, plan.name);
    PutText(h + VERSION_FIELD, plan.version);
    PutText(h + TIME_FIELD, FACTORY_TIME_TEXT);
    // Data from a small linear congruential generator seeded by the id: the same every run.
    std::uint32_t state = plan.id;
    for (std::uint32_t i = 0; i < plan.dataBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after few steps.
        h[CHUNK_HEADER_BYTES + i] = static_cast<std::uint8_t>(state >> 24);
    }
    // Must follow the texts and the data, since the CRC covers both.
    const std::uint32_t crc = plan.withCrc ? Crc32Of(h + CHUNK_CRC_START, length) : NO_CRC_MARK;
    StoreBe32(h + 12, crc);
}

}  // namespace

std::vector<std::uint8_t> BuildFactoryFlash(const FactoryFlashLayout& layout) {
    const std::uint32_t s = layout.size;
    std::vector<std::uint8_t> flash(s, 0xFF);
    // The plans must fit the size: at 2 MiB the last chunk runs from 0x1A0000 to 0x1A1080.
    const ChunkPlan plans[] = {
        {0xE3000010, "bootloader", layout.loaderText, 0, SMALL_CHUNK_ROOM, 0x6000, false},
        {0x01FE0100, "sn", layout.hardwareText, SMALL_CHUNK_ROOM, SMALL_CHUNK_ROOM, SN_DATA_BYTES,
         true},
        {0x02FD0200, "maincode", "MC 2.1.7", CODE_AREA_START, s / 2, s / 4, true},
        {0x03FC0100, "resource", "RS 1.0.2", CODE_AREA_START + s / 2, s / 4, s / 8, true},
        {0x04FB0100, "userdata", "UD 1.0.0", CODE_AREA_START + 3 * (s / 4), 0, 0x1000, false},
    };
    for (const ChunkPlan& plan : plans) {
        WriteChunk(flash, plan);
    }
    return flash;
}

}  // namespace stb::sim
