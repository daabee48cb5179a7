// The quick check after a burn: what the receiver's chunk report must say once the burn has
// written an upgrade plan or the whole image (ids, lengths, next distances, CRC fields and texts,
// in flash order), and the comparison with what the receiver says. No line; the job asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/chunk_table.h"
#include "image/upgrade_plan.h"
#include "protocol/stb_info.h"

namespace stb {

// A report fits a 2048-byte reply, so it lists at most this many chunks; a longer chain is
// checked as far as the report goes.
inline constexpr std::uint32_t REPORT_MAX_RECORDS = 15;

// How the comparison's sentence begins when the receiver lists fewer chunks than the burn left
// it: its chain was cut, and the chunks behind the cut are no longer the receiver's.
inline constexpr const char* CHAIN_CUT_LEAD =
    "Check after burn failed: the receiver's chain ends after ";

// One chunk record as the report decodes it; texts up to their NUL, at most 16 bytes.
struct ReportedChunk {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint32_t next = 0;
    std::uint32_t crc = 0;
    std::string name;
    std::string version;
    std::string time;

    bool operator==(const ReportedChunk&) const = default;
};

struct ExpectedReport {
    std::vector<ReportedChunk> chunks;  // in flash order, the boot loader first
    // The last chunk's next leads on into flash this burn did not write, so the report may list
    // more chunks there.
    bool openEnded = false;
};

ReportedChunk ReportedChunkOf(const StbChunk& chunk);

// A 128-byte chunk header as the receiver will report it once it holds it.
ReportedChunk ReportedChunkOfHeader(const std::uint8_t* header);

// After a burn of plan: the receiver's boot loader, then for every step its kept chunk (placed
// with the step's span as its next) or the image chunk's header. false when a header the plan
// sends lies outside imageBytes.
bool ExpectedReportAfterPlan(const UpgradePlan& plan, const ChunkTable& table,
                             const std::vector<std::uint8_t>& imageBytes, const StbInfo& before,
                             ExpectedReport& expected);

// After a burn of the whole image: the image's own chain. false when the bytes are no legal
// image.
bool ExpectedReportAfterWholeImage(const std::vector<std::uint8_t>& imageBytes,
                                   ExpectedReport& expected);

// "" when the receiver's report says what was expected; otherwise one short sentence: that its
// chain was cut (beginning with CHAIN_CUT_LEAD), or naming the first chunk that differs and how.
std::string CompareReport(const ExpectedReport& expected, const StbInfo& after);

}  // namespace stb
