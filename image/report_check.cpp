// Building the report a burn must leave and naming the first place where the receiver's differs.
#include "image/report_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "image/image_chain.h"
#include "image/image_format.h"
#include "image/transfer_bytes.h"

namespace stb {
namespace {

constexpr const char* CHECK_PREFIX = "Check after burn failed: ";
static_assert(std::string_view(CHAIN_CUT_LEAD).starts_with("Check after burn failed: "));

// A text that fills its field has no NUL; find then returns the field's end and the whole field is
// taken.
std::string TextOf(const char (&field)[STB_TEXT_FIELD_SIZE]) {
    const char* end = std::find(field, field + STB_TEXT_FIELD_SIZE, '\0');
    return std::string(field, end);
}

// The offset is tested first so that the subtraction cannot wrap. With 200 bytes and offset 100,
// 100 remain, fewer than the 128 of a header, and the result is false.
bool HeaderAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, ReportedChunk& chunk) {
    if (offset > bytes.size() || bytes.size() - offset < CHUNK_HEADER_SIZE) {
        return false;
    }
    chunk = ReportedChunkOfHeader(bytes.data() + offset);
    return true;
}

std::string Differs(std::size_t index, std::uint32_t id, const char* what, std::uint32_t reported,
                    std::uint32_t wanted) {
    char text[160];
    std::snprintf(text, sizeof text, "%schunk %zu (id 0x%08X) has %s 0x%08X, expected 0x%08X.",
                  CHECK_PREFIX, index, id, what, reported, wanted);
    return text;
}

std::string TextDiffers(std::size_t index, std::uint32_t id, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%schunk %zu (id 0x%08X) has another %s text.", CHECK_PREFIX,
                  index, id, what);
    return text;
}

// Returns the first difference, empty when there is none. The id goes first, because with another
// chunk in this position the other fields say little; past that test wanted.id stands for both.
std::string CompareChunk(std::size_t index, const ReportedChunk& reported,
                         const ReportedChunk& wanted) {
    if (reported.id != wanted.id) {
        char text[160];
        std::snprintf(text, sizeof text, "%schunk %zu has id 0x%08X, expected 0x%08X.",
                      CHECK_PREFIX, index, reported.id, wanted.id);
        return text;
    }
    if (reported.length != wanted.length) {
        return Differs(index, wanted.id, "length", reported.length, wanted.length);
    }
    if (reported.next != wanted.next) {
        return Differs(index, wanted.id, "next", reported.next, wanted.next);
    }
    if (reported.crc != wanted.crc) {
        return Differs(index, wanted.id, "CRC", reported.crc, wanted.crc);
    }
    if (reported.name != wanted.name) {
        return TextDiffers(index, wanted.id, "name");
    }
    if (reported.version != wanted.version) {
        return TextDiffers(index, wanted.id, "version");
    }
    if (reported.time != wanted.time) {
        return TextDiffers(index, wanted.id, "time");
    }
    return "";
}

// Called once the list is complete, as it judges the last chunk. The empty test guards back().
void CloseList(ExpectedReport& expected) {
    expected.openEnded = !expected.chunks.empty() && expected.chunks.back().next != 0;
}

}  // namespace

ReportedChunk ReportedChunkOf(const StbChunk& chunk) {
    return {chunk.id,           chunk.length,          chunk.next,        chunk.crc,
            TextOf(chunk.name), TextOf(chunk.version), TextOf(chunk.time)};
}

ReportedChunk ReportedChunkOfHeader(const std::uint8_t* header) {
    const ChunkHeader h = DecodeChunkHeader(header);
    return {h.id,
            h.length,
            h.nextOffset,
            ReportedWithoutCrc(h.id) ? NO_CRC_MARK : h.crc,
            FieldText(h.name),
            FieldText(h.version),
            FieldText(h.time)};
}

bool ExpectedReportAfterPlan(const UpgradePlan& plan, const ChunkTable& table,
                             const std::vector<std::uint8_t>& imageBytes, const StbInfo& before,
                             ExpectedReport& expected) {
    expected = ExpectedReport{};
    const std::uint32_t receiverCount = std::min(before.chunkCount, STB_MAX_CHUNKS);
    if (receiverCount == 0) {
        return false;
    }
    // The burn starts behind the boot loader, which stays as the receiver has it.
    expected.chunks.push_back(ReportedChunkOf(before.chunks[0]));
    for (std::size_t s = 1; s < plan.steps.size(); ++s) {
        const PlanStep& step = plan.steps[s];
        ReportedChunk chunk;
        if (step.kind == PlanStepKind::Move) {
            if (step.index >= receiverCount) {
                return false;
            }
            // A move places the kept chunk with the span it is given as its next.
            chunk = ReportedChunkOf(before.chunks[step.index]);
            chunk.next = step.span;
        } else {
            if (step.index >= std::min(table.chunkCount, CHUNK_TABLE_CAPACITY)) {
                return false;
            }
            const TransferShape shape =
                TransferShapeOf(step, table.entries[step.index], step.index);
            if (!HeaderAt(imageBytes, shape.imageOffset, chunk)) {
                return false;
            }
            // A chunk that takes its place is sent with that place's span as its next.
            if (shape.takesPlace) {
                chunk.next = static_cast<std::uint32_t>(shape.sentLength);
            }
        }
        expected.chunks.push_back(chunk);
    }
    CloseList(expected);
    return true;
}

bool ExpectedReportAfterWholeImage(const std::vector<std::uint8_t>& imageBytes,
                                   ExpectedReport& expected) {
    expected = ExpectedReport{};
    MemoryImage image(imageBytes);
    ChainReport chain;
    // FlashSizeForLength derives the flash size for the walk from the byte count; a result of 0
    // leaves no chain to expect.
    if (WalkImageChain(image, FlashSizeForLength(imageBytes.size()), chain) == 0) {
        return false;
    }
    for (const ChainChunk& link : chain.chunks) {
        ReportedChunk chunk;
        if (!HeaderAt(imageBytes, link.offset, chunk)) {
            return false;
        }
        expected.chunks.push_back(chunk);
    }
    CloseList(expected);
    return true;
}

std::string CompareReport(const ExpectedReport& expected, const StbInfo& after) {
    const std::size_t wanted = std::min<std::size_t>(expected.chunks.size(), REPORT_MAX_RECORDS);
    const std::size_t reported = std::min(after.chunkCount, STB_MAX_CHUNKS);
    // Fewer chunks than the burn left: the chain was cut, and how the last one listed differs
    // (its next, as a rule) says less than what was lost behind it.
    if (reported < wanted) {
        char text[160];
        std::snprintf(text, sizeof text, "%s%zu chunks, expected %zu.", CHAIN_CUT_LEAD, reported,
                      wanted);
        return text;
    }
    for (std::size_t k = 0; k < wanted; ++k) {
        std::string difference =
            CompareChunk(k, ReportedChunkOf(after.chunks[k]), expected.chunks[k]);
        if (!difference.empty()) {
            return difference;
        }
    }
    // Past the expected list the report may go on only where the burn left the chain open, or
    // where the report had no room for the whole list.
    const bool moreAllowed = expected.openEnded || wanted < expected.chunks.size();
    if (reported > wanted && !moreAllowed) {
        char text[160];
        std::snprintf(text, sizeof text, "%sthe receiver reports %zu chunks, expected %zu.",
                      CHECK_PREFIX, reported, wanted);
        return text;
    }
    return "";
}

}  // namespace stb
