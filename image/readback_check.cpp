// Laying out the bytes a plan sends as the receiver places its chunks, and comparing bytes.
#include "image/readback_check.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "image/image_format.h"
#include "image/transfer_bytes.h"

namespace stb {
namespace {

void AddSpan(std::vector<WrittenSpan>& spans, std::uint64_t flashOffset,
             std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!spans.empty()) {
        WrittenSpan& last = spans.back();
        if (last.flashOffset + std::uint64_t{last.length()} == flashOffset) {
            last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
            return;
        }
    }
    spans.push_back({static_cast<std::uint32_t>(flashOffset), std::move(bytes)});
}

}  // namespace

std::vector<WrittenSpan> PlanWrittenSpans(const UpgradePlan& plan, const ChunkTable& table,
                                          const std::vector<std::uint8_t>& imageBytes,
                                          const StbInfo& before, std::uint32_t startAddress) {
    std::vector<WrittenSpan> spans;
    const std::uint32_t receiverCount = std::min(before.chunkCount, STB_MAX_CHUNKS);
    const std::uint32_t tableCount = std::min(table.chunkCount, CHUNK_TABLE_CAPACITY);
    std::uint64_t position = startAddress;
    for (std::size_t s = 1; s < plan.steps.size(); ++s) {
        const PlanStep& step = plan.steps[s];
        if (step.kind == PlanStepKind::Move) {
            if (step.index >= receiverCount) {
                break;
            }
            // A kept chunk fills its span, or only itself when it is given none.
            position += step.span != 0
                            ? std::uint64_t{step.span}
                            : std::uint64_t{before.chunks[step.index].length} + CRC_COVER_OFFSET;
            continue;
        }
        if (step.index >= tableCount) {
            break;
        }
        const TransferShape shape = TransferShapeOf(step, table.entries[step.index], step.index);
        std::vector<std::uint8_t> sent;
        // No image reaches this far; such a plan is refused before it is sent.
        if (position + shape.sentLength > IMAGE_SIZE_4M ||
            !BuildTransferBytes(shape, imageBytes, sent)) {
            break;
        }
        position += sent.size();
        AddSpan(spans, position - sent.size(), std::move(sent));
    }
    return spans;
}

std::vector<WrittenSpan> WholeImageSpans(const std::vector<std::uint8_t>& imageBytes) {
    std::vector<WrittenSpan> spans;
    AddSpan(spans, 0, imageBytes);
    return spans;
}

std::uint64_t SpanBytes(const std::vector<WrittenSpan>& spans) {
    std::uint64_t total = 0;
    for (const WrittenSpan& span : spans) {
        total += span.length();
    }
    return total;
}

void CompareSpan(const WrittenSpan& span, const std::uint8_t* readBack,
                 ByteDifference& difference) {
    for (std::uint32_t i = 0; i < span.length(); ++i) {
        if (span.bytes[i] == readBack[i]) {
            continue;
        }
        if (difference.count == 0) {
            difference.firstOffset = std::uint64_t{span.flashOffset} + i;
        }
        ++difference.count;
    }
}

std::string ByteDifferenceText(const ByteDifference& difference) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Read-back failed: the flash differs from the image at offset 0x%08llX "
                  "(%llu byte%s differ%s).",
                  static_cast<unsigned long long>(difference.firstOffset),
                  static_cast<unsigned long long>(difference.count),
                  difference.count == 1 ? "" : "s", difference.count == 1 ? "s" : "");
    return text;
}

}  // namespace stb
