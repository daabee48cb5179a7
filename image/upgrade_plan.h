// What an upgrade writes: the image's chunk list matched against the receiver's, and the plan of
// moves (the receiver keeps its chunk) and transfers (the image's chunk is sent) for every chunk
// position behind the boot loader, with the byte totals that scale the progress bars.
#pragma once

#include <cstdint>
#include <vector>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "protocol/stb_info.h"

namespace stb {

// The refusals of a single chunk that only "allcode" can carry out.
inline constexpr const char* BLOCK_NUMBER_TEXT = "Block number not match, please upgrade all code.";
inline constexpr const char* SLAVE_DATA_TEXT =
    "Slave data has been destroyed, need upgrade all code!";
// A chunk that ends the image's chain is longer than the place the receiver's layout has for it.
inline constexpr const char* CHUNK_DOES_NOT_FIT_TEXT =
    "The chunk does not fit its place in the receiver's flash.";
// A receiver's chunk claims a place outside its flash, or one longer than a transfer can carry.
inline constexpr const char* DAMAGED_CHUNK_TABLE_TEXT =
    "The receiver reports a damaged chunk table.";

enum class PlanStepKind {
    Move,      // the receiver keeps its own chunk
    Transfer,  // the image's chunk is sent
};

struct PlanStep {
    PlanStepKind kind = PlanStepKind::Move;
    std::uint32_t index =
        0;  // PlanStepKind::Move: receiver chunk in StbInfo; PlanStepKind::Transfer: table entry
    std::uint32_t span = 0;  // distance from this chunk's header to the next in the new layout

    bool operator==(const PlanStep&) const = default;
};

// Step k stands for the k-th chunk position of the new layout; step 0 is the boot loader's and
// is never carried out. The totals are 64-bit so that no span can wrap them.
struct UpgradePlan {
    std::vector<PlanStep> steps;
    std::uint64_t burnTotal = 0;
    std::uint64_t downloadTotal = 0;

    std::uint32_t stepCount() const { return static_cast<std::uint32_t>(steps.size()); }
};

enum class ChunkListMatch { ListsMatch, CountsDiffer, IdDiffers, NextDiffers };

// Compares counts, then ids and distances to the next chunk from index 1 (the boot loader is
// never compared).
ChunkListMatch MatchChunkLists(const ChunkTable& table, const StbInfo& stbInfo);

// Builds the plan for the selected marks. True with the plan and totals ready, false (plan
// empty) when the user is to upgrade all code instead: a message, a No to the question, or a
// selection of which nothing is found in the receiver's layout, a chunk that does not fit the
// place the receiver's layout has for it, or a receiver's place outside its flash (refused
// before anything is sent).
bool BuildUpgradePlan(const ChunkTable& table, bool singleChunkImage, const StbInfo& stbInfo,
                      UpgradePlan& plan, UserPrompt& prompt);

// How an upgrade goes on once the image was found compatible.
enum class UpgradeRoute {
    Plan,                // carry out plan
    WholeImage,          // "allcode + bootloader": the whole file from address 0, no plan
    Stop,                // the plan was refused; its message or question came already
    SlaveDataDestroyed,  // a single chunk on a damaged receiver; the message came already
};

// The receiver's damage flag first, then the plan unless the whole image is written.
UpgradeRoute ChooseUpgradeRoute(std::int32_t selectedIndex, bool writeBootLoader,
                                const ChunkTable& table, bool singleChunkImage,
                                const StbInfo& stbInfo, UpgradePlan& plan, UserPrompt& prompt);

}  // namespace stb
