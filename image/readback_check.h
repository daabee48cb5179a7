// The read-back after a burn: where in the flash an upgrade put the bytes it sent (the spans to
// read back; chunks the receiver kept are its own bytes and are left to the report check), and
// the byte-for-byte comparison of what came back with what was sent there: the image's bytes,
// a next field rewritten for the place and the erased rest of a place alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/chunk_table.h"
#include "image/upgrade_plan.h"
#include "protocol/stb_info.h"

namespace stb {

// The bytes sent, written to the flash at flashOffset.
struct WrittenSpan {
    std::uint32_t flashOffset = 0;
    std::vector<std::uint8_t> bytes;

    std::uint32_t length() const { return static_cast<std::uint32_t>(bytes.size()); }
    bool operator==(const WrittenSpan&) const = default;
};

// The spans a burn of plan writes, each transfer's bytes as it sends them from imageBytes, laid
// out from startAddress as the receiver assembles them; neighbours in the flash are joined into
// one span.
std::vector<WrittenSpan> PlanWrittenSpans(const UpgradePlan& plan, const ChunkTable& table,
                                          const std::vector<std::uint8_t>& imageBytes,
                                          const StbInfo& before, std::uint32_t startAddress);

// The whole image from address 0 ("allcode + bootloader").
std::vector<WrittenSpan> WholeImageSpans(const std::vector<std::uint8_t>& imageBytes);

std::uint64_t SpanBytes(const std::vector<WrittenSpan>& spans);

struct ByteDifference {
    std::uint64_t firstOffset = 0;  // flash offset of the first differing byte
    std::uint64_t count = 0;        // differing bytes; 0 when all were equal
};

// Adds the differences between the bytes of span and readBack (span.length() bytes read from
// span.flashOffset) to difference.
void CompareSpan(const WrittenSpan& span, const std::uint8_t* readBack, ByteDifference& difference);

// One short sentence: the first differing flash offset in hex and the count of differing bytes.
std::string ByteDifferenceText(const ByteDifference& difference);

}  // namespace stb
