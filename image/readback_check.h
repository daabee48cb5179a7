// The read-back after a burn: where in the flash an upgrade put the image's own bytes (the
// spans to read back; chunks the receiver kept are its own bytes and are left to the report
// check), and the byte-for-byte comparison of what came back with the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/chunk_table.h"
#include "image/upgrade_plan.h"
#include "protocol/stb_info.h"

namespace stb {

// length image bytes from imageOffset, written to the flash at flashOffset.
struct WrittenSpan {
    std::uint32_t flashOffset = 0;
    std::uint32_t imageOffset = 0;
    std::uint32_t length = 0;

    bool operator==(const WrittenSpan&) const = default;
};

// The spans a burn of plan writes from the image, laid out from startAddress as the receiver
// assembles them; neighbours in both the flash and the image are joined into one span.
std::vector<WrittenSpan> PlanWrittenSpans(const UpgradePlan& plan, const ChunkTable& table,
                                          const StbInfo& before, std::uint32_t startAddress);

// The whole image from address 0 ("allcode + bootloader").
std::vector<WrittenSpan> WholeImageSpans(std::uint32_t imageLength);

std::uint64_t SpanBytes(const std::vector<WrittenSpan>& spans);

struct ByteDifference {
    std::uint64_t firstOffset = 0;  // flash offset of the first differing byte
    std::uint64_t count = 0;        // differing bytes; 0 when all were equal
};

// Adds the differences between the image's bytes of span and readBack (span.length bytes read
// from span.flashOffset) to difference.
void CompareSpan(const WrittenSpan& span, const std::vector<std::uint8_t>& imageBytes,
                 const std::uint8_t* readBack, ByteDifference& difference);

// One short sentence: the first differing flash offset in hex and the count of differing bytes.
std::string ByteDifferenceText(const ByteDifference& difference);

}  // namespace stb
