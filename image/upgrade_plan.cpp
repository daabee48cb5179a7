// Matching the chunk lists, laying out the plan and totting up its bytes.
#include "image/upgrade_plan.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "image/transfer_bytes.h"

namespace stb {
namespace {

// Decides how an image reaches the receiver and, for a partial upgrade, lists the steps in flash
// order. ChooseUpgradeRoute settles the whole-image and destroyed-data cases and otherwise calls
// BuildUpgradePlan, which picks the image's layout or the receiver's, turns to the user through
// prompt and adds the totals. Step 0 of a plan is the receiver's boot loader; a Move step's index
// refers to the receiver's chunks, a Transfer step's to the image's table.
constexpr const char* BLOCK_LIST_QUESTION =
    "Block list not match, upgrade all code is suggested.\nAre you sure to continue?";

std::uint32_t TableCount(const ChunkTable& table) {
    return std::min(table.chunkCount, CHUNK_TABLE_CAPACITY);
}

std::uint32_t ReceiverCount(const StbInfo& info) {
    return std::min(info.chunkCount, STB_MAX_CHUNKS);
}

// Entry 0 is left out, so its mark has no say. A table with nothing past entry 0 counts as fully
// marked.
bool EveryCodeEntryMarked(const ChunkTable& table) {
    for (std::uint32_t i = 1; i < TableCount(table); ++i) {
        if (table.entries[i].selected == 0) {
            return false;
        }
    }
    return true;
}

// The transfer commands carry their length as a signed 32-bit number.
constexpr std::uint64_t TRANSFER_LENGTH_LIMIT = 0x7FFFFFFF;

// What laying a plan on the receiver's layout came to.
enum class ReceiverLayoutPlan { Ready, NothingFound, DoesNotFit, DamagedTable };

// The receiver's places come from its report, as lengths read from the line: each must lie
// inside the flash it reports (when its size is known) and fit a transfer's length field.
// false with the first chunk that claims otherwise, and what it claims, in damage.
bool PlacesInsideTheFlash(const StbInfo& info, std::string& damage) {
    std::uint64_t offset = 0;
    for (std::uint32_t k = 0; k < ReceiverCount(info); ++k) {
        const std::uint32_t span = info.chunks[k].next;
        const bool pastTheEnd = info.flashSize != 0 && offset + span > info.flashSize;
        if (pastTheEnd || span > TRANSFER_LENGTH_LIMIT) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "chunk %u (id 0x%08X) claims a place of 0x%08X bytes at 0x%08llX, %s", k,
                          info.chunks[k].id, span, static_cast<unsigned long long>(offset),
                          pastTheEnd ? "past the end of the receiver's flash"
                                     : "more than a transfer can carry");
            damage = text;
            return false;
        }
        offset += span;
    }
    return true;
}

// The receiver's layout, with each selected entry in place of the receiver's first chunk of
// the same id behind the boot loader. A chunk that ends the image's chain takes the span of its
// place, as a single-chunk image's chunk always does, so that the receiver's chain goes on
// behind it; such a chunk longer than its place is refused, as is a receiver's place outside
// its flash (refusal names the chunk).
ReceiverLayoutPlan PlanOnReceiverLayout(const ChunkTable& table, bool singleChunkImage,
                                        const StbInfo& info, UpgradePlan& plan,
                                        std::string& refusal) {
    if (!PlacesInsideTheFlash(info, refusal)) {
        return ReceiverLayoutPlan::DamagedTable;
    }
    const std::uint32_t receiverCount = ReceiverCount(info);
    for (std::uint32_t k = 0; k < receiverCount; ++k) {
        plan.steps.push_back({PlanStepKind::Move, k, info.chunks[k].next});
    }
    bool anyReplaced = false;
    for (std::uint32_t j = singleChunkImage ? 0 : 1; j < TableCount(table); ++j) {
        const ChunkEntry& entry = table.entries[j];
        if (entry.selected == 0) {
            continue;
        }
        for (std::uint32_t k = 1; k < receiverCount; ++k) {
            PlanStep& step = plan.steps[k];
            if (step.kind == PlanStepKind::Move && info.chunks[k].id == entry.id) {
                const std::uint32_t place = info.chunks[k].next;
                const bool takesPlace = singleChunkImage || EndingChunkInOpenPlace(entry, place);
                if (EndingChunkInOpenPlace(entry, place) && ChunkSpan(entry) > place) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "chunk 0x%08X needs 0x%llX bytes, its place in the receiver's "
                                  "flash holds 0x%X",
                                  entry.id, static_cast<unsigned long long>(ChunkSpan(entry)),
                                  place);
                    refusal = text;
                    return ReceiverLayoutPlan::DoesNotFit;
                }
                step = {PlanStepKind::Transfer, j, takesPlace ? place : entry.nextOffset};
                anyReplaced = true;
                break;
            }
        }
    }
    return anyReplaced ? ReceiverLayoutPlan::Ready : ReceiverLayoutPlan::NothingFound;
}

// Sends the entries past 0 in table order with their own next distances. If the receiver reports
// no chunks, the boot loader's step gets span 0.
void PlanOnImageLayout(const ChunkTable& table, const StbInfo& info, UpgradePlan& plan) {
    plan.steps.push_back(
        {PlanStepKind::Move, 0, ReceiverCount(info) >= 1 ? info.chunks[0].next : 0});
    for (std::uint32_t i = 1; i < TableCount(table); ++i) {
        plan.steps.push_back({PlanStepKind::Transfer, i, table.entries[i].nextOffset});
    }
}

// Step 0 adds nothing. For a Move of length 0x1000 and span 0x2000, burnTotal grows by 0x2000 and
// downloadTotal by 0x1000 plus CRC_COVER_OFFSET; with span 0 both grow by that second sum.
void AddTotals(const ChunkTable& table, const StbInfo& info, UpgradePlan& plan) {
    for (std::size_t s = 1; s < plan.steps.size(); ++s) {
        const PlanStep& step = plan.steps[s];
        if (step.kind == PlanStepKind::Move) {
            const std::uint64_t whole =
                std::uint64_t{info.chunks[step.index].length} + CRC_COVER_OFFSET;
            plan.burnTotal += step.span != 0 ? std::uint64_t{step.span} : whole;
            plan.downloadTotal += whole;
        } else {
            const ChunkEntry& entry = table.entries[step.index];
            const std::uint64_t whole = std::uint64_t{entry.length} + CRC_COVER_OFFSET;
            plan.burnTotal += step.span != 0 ? std::uint64_t{step.span} : whole;
            // sentLength includes the erased bytes that fill up a place, so it can exceed the
            // chunk's own size.
            plan.downloadTotal += TransferShapeOf(step, entry, step.index).sentLength;
        }
    }
}

// Drops the steps gathered so far, so that a caller that gets false is not left with half a plan.
bool Abandon(UpgradePlan& plan) {
    plan = UpgradePlan{};
    return false;
}

}  // namespace

// Returns the first difference by position: if chunk 1 has another next and chunk 2 another id,
// the result is NextDiffers. Chunk 0 is not compared.
ChunkListMatch MatchChunkLists(const ChunkTable& table, const StbInfo& stbInfo) {
    if (table.chunkCount != stbInfo.chunkCount) {
        return ChunkListMatch::CountsDiffer;
    }
    for (std::uint32_t i = 1; i < TableCount(table); ++i) {
        if (table.entries[i].id != stbInfo.chunks[i].id) {
            return ChunkListMatch::IdDiffers;
        }
        if (table.entries[i].nextOffset != stbInfo.chunks[i].next) {
            return ChunkListMatch::NextDiffers;
        }
    }
    return ChunkListMatch::ListsMatch;
}

bool BuildUpgradePlan(const ChunkTable& table, bool singleChunkImage, const StbInfo& stbInfo,
                      UpgradePlan& plan, UserPrompt& prompt) {
    plan = UpgradePlan{};
    bool onImageLayout = false;
    if (!singleChunkImage) {
        const ChunkListMatch match = MatchChunkLists(table, stbInfo);
        if (EveryCodeEntryMarked(table)) {
            onImageLayout = true;
        } else if (match == ChunkListMatch::CountsDiffer) {
            prompt.ShowMessage({MessageOwner::Sheet, BLOCK_NUMBER_TEXT, "Error", MessageIcon::None,
                                "the image has " + std::to_string(table.chunkCount) +
                                    " chunks, the receiver " + std::to_string(stbInfo.chunkCount)});
            return Abandon(plan);
        } else if (match != ChunkListMatch::ListsMatch && !prompt.AskYesNo(BLOCK_LIST_QUESTION)) {
            return Abandon(plan);
        }
    }
    if (onImageLayout) {
        PlanOnImageLayout(table, stbInfo, plan);
    } else {
        std::string refusal;
        switch (PlanOnReceiverLayout(table, singleChunkImage, stbInfo, plan, refusal)) {
            case ReceiverLayoutPlan::Ready:
                break;
            case ReceiverLayoutPlan::DoesNotFit:
                prompt.ShowMessage({MessageOwner::Sheet, CHUNK_DOES_NOT_FIT_TEXT, "Error",
                                    MessageIcon::Stop, refusal});
                return Abandon(plan);
            case ReceiverLayoutPlan::DamagedTable:
                prompt.ShowMessage({MessageOwner::Sheet, DAMAGED_CHUNK_TABLE_TEXT, "Error",
                                    MessageIcon::Stop, refusal});
                return Abandon(plan);
            case ReceiverLayoutPlan::NothingFound:
                return Abandon(plan);
        }
    }
    AddTotals(table, stbInfo, plan);
    return true;
}

UpgradeRoute ChooseUpgradeRoute(std::int32_t selectedIndex, bool writeBootLoader,
                                const ChunkTable& table, bool singleChunkImage,
                                const StbInfo& stbInfo, UpgradePlan& plan, UserPrompt& prompt) {
    plan = UpgradePlan{};
    // A plan would keep chunks from the destroyed flash, so the choice here is the whole image or
    // a message and no burn. With selectedIndex 0 this test is passed over.
    if (stbInfo.dataDestroyed != 0 && selectedIndex != 0) {
        if (!writeBootLoader) {
            prompt.ShowMessage({MessageOwner::Application, SLAVE_DATA_TEXT, "", MessageIcon::None,
                                "the receiver reports its flash data as destroyed"});
            return UpgradeRoute::SlaveDataDestroyed;
        }
        return UpgradeRoute::WholeImage;
    }
    if (writeBootLoader) {
        return UpgradeRoute::WholeImage;
    }
    // Stop covers a declined question as well as a plan that could not be laid out.
    return BuildUpgradePlan(table, singleChunkImage, stbInfo, plan, prompt) ? UpgradeRoute::Plan
                                                                            : UpgradeRoute::Stop;
}

}  // namespace stb
