/*
 * Decodes replies already held in memory, touching no serial port and keeping no state between
 * calls. Both parsers walk the buffer with a cursor, take the length fields first and pass them
 * through a range check before using them to size a take, a fill or a copy. A short buffer gives
 * RC_READ_TIMEOUT. A CRC mismatch fails an info reply outright, but a dump block still returns
 * RC_SUCCESS with good cleared, so callers must look at both.
 */
#include "protocol/echo_replies.h"

#include <cstring>

#include "common/big_endian.h"
#include "common/crc32.h"

namespace stb {
namespace {

constexpr std::size_t WORD_SIZE = 2;
constexpr std::size_t NUMBER_SIZE = 4;
constexpr std::size_t CRC_SIZE = 4;

// Reads forward through a plain buffer; every take is bounded by what is left.
class Cursor {
  public:
    Cursor(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), left_(size) {}
    // A refused take consumes nothing, so a later, smaller take can still succeed.
    const std::uint8_t* Take(std::size_t n) {
        if (n > left_) {
            return nullptr;
        }
        const std::uint8_t* p = bytes_;
        bytes_ += n;
        left_ -= n;
        return p;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t left_;
};

}  // namespace

ResultCode CheckEchoReportLength(std::uint32_t length) {
    const bool fits = length >= ECHO_REPORT_MIN_LENGTH && length <= ECHO_REPORT_CAPACITY;
    return fits ? RC_SUCCESS : RC_TARGET_NOT_RECOGNIZED;
}

ResultCode CheckEchoDumpBlock(std::uint32_t number, std::uint32_t length, std::uint32_t capacity) {
    if (length < ECHO_DUMP_BLOCK_HEAD_SIZE || length > ECHO_DUMP_BLOCK_CAPACITY) {
        return RC_DUMP_LENGTH_ERROR;
    }
    // Widened to 64 bits because block 4194304 times 1024 would wrap to 0 in 32 bits and pass.
    // With a capacity of 4096, block 3 of 1024 bytes ends at 4096 and fits; block 4 does not.
    const std::uint64_t end = std::uint64_t{number} * ECHO_DUMP_BLOCK_STRIDE + length;
    return end <= capacity ? RC_SUCCESS : RC_DUMP_LENGTH_ERROR;
}

bool HasBlankMarker(const std::uint8_t* head) {
    return std::memcmp(head, ECHO_BLANK_MARKER, ECHO_BLANK_MARKER_SIZE) == 0;
}

bool IsBlankBlockHead(const std::uint8_t* head) {
    const std::uint32_t markerCrc =
        Crc32Of(reinterpret_cast<const std::uint8_t*>(ECHO_BLANK_MARKER), ECHO_BLANK_MARKER_SIZE);
    return HasBlankMarker(head) && LoadBe32(head + ECHO_BLANK_MARKER_SIZE) == markerCrc;
}

void BuildEchoDumpAnswer(std::uint8_t answer, std::uint32_t number,
                         std::uint8_t (&out)[ECHO_DUMP_ANSWER_SIZE]) {
    out[0] = answer;
    StoreBe32(out + 1, number);
    // The CRC covers the five bytes stored above, so it must come last.
    StoreBe32(out + 1 + NUMBER_SIZE, Crc32Of(out, 1 + NUMBER_SIZE));
}

ResultCode ParseEchoInfoReply(const std::uint8_t* bytes, std::size_t size, std::uint32_t& revision,
                              StbInfo& info) {
    Cursor in(bytes, size);
    const std::uint8_t* word = in.Take(WORD_SIZE);
    if (word == nullptr) {
        return RC_READ_TIMEOUT;
    }
    std::uint32_t length = LoadBe16(word);
    std::uint32_t foundRevision = 0;
    if (IsRevisionMarker(static_cast<std::uint16_t>(length))) {
        // A first word of 0xB723 gives revision 0x23, and the next word is then the length.
        foundRevision = length - ECHO_REVISION_BASE;
        if ((word = in.Take(WORD_SIZE)) == nullptr) {
            return RC_READ_TIMEOUT;
        }
        length = LoadBe16(word);
    }
    if (const ResultCode rc = CheckEchoReportLength(length); rc != RC_SUCCESS) {
        return rc;
    }
    const std::uint8_t* report = in.Take(length);
    const std::uint8_t* crc = in.Take(CRC_SIZE);
    // Both need testing: with 50 bytes left for a 100-byte report, the report take fails but the
    // CRC take succeeds on report bytes.
    if (report == nullptr || crc == nullptr) {
        return RC_READ_TIMEOUT;
    }
    if (Crc32Of(report, length) != LoadBe32(crc)) {
        return RC_READ_DATA_ERROR;
    }
    // Set only once the CRC holds, though ParseStbInfo may still refuse the report.
    revision = foundRevision;
    return ParseStbInfo(report, length, info);
}

ResultCode ParseEchoDumpBlock(const std::uint8_t* bytes, std::size_t size, std::uint32_t capacity,
                              EchoDumpBlock& block) {
    Cursor in(bytes, size);
    const std::uint8_t* number = in.Take(NUMBER_SIZE);
    const std::uint8_t* length = in.Take(NUMBER_SIZE);
    if (number == nullptr || length == nullptr) {
        return RC_READ_TIMEOUT;
    }
    block.number = LoadBe32(number);
    block.length = LoadBe32(length);
    // Cleared first so that no early return leaves an earlier block's verdict standing.
    block.good = false;
    if (const ResultCode rc = CheckEchoDumpBlock(block.number, block.length, capacity);
        rc != RC_SUCCESS) {
        return rc;
    }
    const std::uint8_t* head = in.Take(ECHO_DUMP_BLOCK_HEAD_SIZE);
    if (head == nullptr) {
        return RC_READ_TIMEOUT;
    }
    if (HasBlankMarker(head)) {
        block.good = IsBlankBlockHead(head);
        // Filled even when the marker's CRC fails; only good tells the two apart. No body or
        // further CRC is read.
        std::memset(block.bytes, ECHO_BLANK_FILL_BYTE, block.length);
        return RC_SUCCESS;
    }
    // Cannot underflow, as the check above refuses lengths under 12.
    const std::uint8_t* rest = in.Take(block.length - ECHO_DUMP_BLOCK_HEAD_SIZE);
    const std::uint8_t* crc = in.Take(CRC_SIZE);
    if (rest == nullptr || crc == nullptr) {
        return RC_READ_TIMEOUT;
    }
    std::memcpy(block.bytes, head, block.length);  // head and rest are contiguous
    block.good = Crc32Of(block.bytes, block.length) == LoadBe32(crc);
    return RC_SUCCESS;
}

}  // namespace stb
