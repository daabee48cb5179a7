// The upgrade's stages from the image's one reading to the burn.
#include "job/upgrade_stages.h"

#include "common/clock.h"
#include "common/percent.h"
#include "image/compatibility.h"
#include "image/image_format.h"
#include "image/image_recheck.h"
#include "image/transfer_bytes.h"
#include "job/catalogue_image.h"
#include "job/job_messages.h"
#include "job/job_progress.h"
#include "protocol/stb_commands.h"

namespace stb {
namespace {

// Tells the person of an image that cannot be read; the stage then fails without a line code.
Outcome UnreadableImage(const JobContext& job) {
    job.events.ShowMessage({MessageOwner::Sheet,
                            READ_FILE_ERROR_TEXT,
                            CAPTION_ERROR,
                            MessageIcon::Stop,
                            {},
                            FailureCause::UnreadableImage});
    return Outcome::Refusal();
}

// A move's share of the download, as the plan's download total counts it.
std::uint64_t MovedBytes(const StbChunk& chunk) {
    // Widened to 64 bits before the addition, so the sum is not limited to the width of the
    // chunk's length.
    return std::uint64_t{chunk.length} + CRC_COVER_OFFSET;
}

// What the download sends on the line: its total but the kept chunks' share, which the receiver
// moves itself.
std::uint64_t LineTotal(const JobState& state) {
    std::uint64_t moved = 0;
    for (std::uint32_t i = 1; i < state.plan.stepCount(); ++i) {
        const PlanStep& step = state.plan.steps[i];
        if (step.kind == PlanStepKind::Move && step.index < state.stbInfo.chunkCount &&
            step.index < STB_MAX_CHUNKS) {
            moved += MovedBytes(state.stbInfo.chunks[step.index]);
        }
    }
    return state.plan.downloadTotal > moved ? state.plan.downloadTotal - moved : 0;
}

}  // namespace

Outcome LoadImageStage(const JobContext& job) {
    JobState& state = job.state;
    // A catalogue's image is read once the receiver has said which one is for it.
    if (state.choices.catalogue) {
        return Outcome::Success();
    }
    const ImageRecheck recheck =
        LoadAcceptedImage(state.choices.image, state.chunkTable, state.imageBytes);
    if (recheck != ImageRecheck::Same) {
        job.events.ShowMessage(ImageRefusal(recheck, MessageOwner::Sheet));
        return Outcome::Refusal();
    }
    return Outcome::Success();
}

// The caller must check the result before using info, since info is emptied and given a loader
// version even when the query fails.
ResultCode QueryReport(const JobContext& job, StbInfo& info) {
    // A receiver that reports fewer chunks must never be compared with an earlier one's.
    info = StbInfo{};
    std::uint32_t version = 0;
    const ResultCode rc = StbQueryInfo(job.session, version, info);
    info.loaderVersion = version;
    return rc;
}

// ChooseUpgradeRoute fills state.plan. Plan and WholeImage both go on from here, and DownloadStage
// later tells them apart by writeBootLoader, not by the route.
Outcome PlanTheWrite(const JobContext& job) {
    JobState& state = job.state;
    const ImageChoice& image = state.choices.image;
    switch (ChooseUpgradeRoute(image.selectedIndex, state.writeBootLoader, state.chunkTable,
                               image.singleChunkImage, state.stbInfo, state.plan, job.events)) {
        case UpgradeRoute::SlaveDataDestroyed:
        case UpgradeRoute::Stop:
            return Outcome::Refusal();
        case UpgradeRoute::Plan:
        case UpgradeRoute::WholeImage:
            break;
    }
    return Outcome::Success();
}

Outcome CollectInfoStage(const JobContext& job) {
    JobState& state = job.state;
    if (const ResultCode rc = QueryReport(job, state.stbInfo); rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    job.events.ReceiverReported(state.stbInfo);
    if (state.choices.catalogue) {
        if (const Outcome taken = TakeCatalogueImage(job); !taken.succeeded) {
            return taken;
        }
    }
    if (!CheckImageAgainstReceiver(state.imageBytes, state.choices.image.singleChunkImage,
                                   state.writeBootLoader, state.stbInfo, job.events)) {
        return Outcome::Refusal();
    }
    return PlanTheWrite(job);
}

// A whole-file write starts at 0, a single-chunk image at the next value of the receiver's first
// chunk, and other images at the nextOffset of their own first table entry. The second case needs
// the report that CollectInfoStage stored.
std::uint32_t StartAddress(const JobState& state) {
    if (state.writeBootLoader) {
        return 0;
    }
    if (state.choices.image.singleChunkImage) {
        return state.stbInfo.chunks[0].next;
    }
    return state.chunkTable.entries[0].nextOffset;
}

Outcome SetAddressStage(const JobContext& job) {
    return Outcome::Of(StbSetAddress(job.session, StartAddress(job.state)));
}

// Here index counts in the receiver's report, while in TransferChunk it counts in the image's
// chunk table. The command itself names the chunk by its id.
Outcome MoveChunk(const JobContext& job, std::uint32_t index, std::uint32_t span) {
    const StbInfo& info = job.state.stbInfo;
    // The chunk count comes from the receiver's report, so the index is also held below the fixed
    // limit.
    if (index >= info.chunkCount || index >= STB_MAX_CHUNKS) {
        return Outcome::Refusal();
    }
    return Outcome::Of(StbMove(job.session, info.chunks[index].id, span));
}

Outcome TransferChunk(const JobContext& job, const PlanStep& step) {
    JobState& state = job.state;
    if (step.index >= state.chunkTable.chunkCount) {
        return Outcome::Refusal();
    }
    const TransferShape shape =
        TransferShapeOf(step, state.chunkTable.entries[step.index], step.index);
    std::vector<std::uint8_t> sent;
    if (!BuildTransferBytes(shape, state.imageBytes, sent)) {
        return UnreadableImage(job);
    }
    const std::uint64_t span = sent.size();
    state.transferStarted.store(true);
    state.currentSpan = span;
    SleepMs(CHUNK_PAUSE_MS);
    const ResultCode result =
        StbDownload(job.session, sent.data(), static_cast<std::uint32_t>(span),
                    ChunkProgressFor(job), job.control.MakeCancelCheck());
    SleepMs(CHUNK_PAUSE_MS);
    if (result != RC_SUCCESS) {
        return Outcome::Failure(result);
    }
    state.doneBytes += span;
    state.sentBytes += span;
    return Outcome::Success();
}

Outcome TransferWholeImage(const JobContext& job) {
    JobState& state = job.state;
    const std::uint64_t length = state.imageBytes.size();
    // BurnStage takes its total from the plan, so the whole file's length has to be put there.
    state.plan.burnTotal = length;
    job.events.StageSize(JobStage::Download, length);
    return Outcome::Of(
        StbDownload(job.session, state.imageBytes.data(), static_cast<std::uint32_t>(length),
                    StageProgressFor(job, JobStage::Download), job.control.MakeCancelCheck()));
}

Outcome DownloadStage(const JobContext& job) {
    JobState& state = job.state;
    state.doneBytes = 0;
    state.sentBytes = 0;
    state.currentSpan = 0;
    if (state.writeBootLoader) {
        return TransferWholeImage(job);
    }
    state.lineTotal = LineTotal(state);
    job.events.StageSize(JobStage::Download, state.plan.downloadTotal);
    for (std::uint32_t i = 1; i < state.plan.stepCount(); ++i) {
        // A cancel ends the download before its next step sends another command.
        if (job.control.CancelRequested() || job.control.StopRequested()) {
            return Outcome::Failure(RC_USER_CANCELED);
        }
        const PlanStep step = state.plan.steps[i];
        if (step.kind == PlanStepKind::Move) {
            if (const Outcome moved = MoveChunk(job, step.index, step.span); !moved.succeeded) {
                return moved;
            }
            // A kept chunk is part of the download's total; its share is done once moved.
            state.doneBytes += MovedBytes(state.stbInfo.chunks[step.index]);
            ChunkProgress(job, 0);
        } else if (const Outcome sent = TransferChunk(job, step); !sent.succeeded) {
            return sent;
        }
        SleepMs(CHUNK_PAUSE_MS);
    }
    if (state.plan.downloadTotal == 0) {
        job.events.StageProgress(JobStage::Download, FULL_PERCENT);
    }
    return Outcome::Success();
}

// Both burn commands share one tally and one progress callback, so the wait for the end carries on
// from what the burn has already reported.
Outcome BurnStage(const JobContext& job) {
    const auto total = static_cast<std::uint32_t>(job.state.plan.burnTotal);
    job.events.StageSize(JobStage::Burn, total);
    const ProgressCallback shown = StageProgressFor(job, JobStage::Burn);
    BurnTally tally;
    ResultCode rc = StbBurn(job.session, total, shown, &tally);
    // Cleared on each burn, so that an earlier burn's early end does not carry over.
    job.state.burnEndedEarly = false;
    if (rc == RC_SUCCESS && tally.EndedShortOf(static_cast<std::int32_t>(total))) {
        // A damaged report byte can read as the end: nothing is sent into a receiver that may
        // still be burning until it has ended or kept quiet.
        bool ended = false;
        rc = StbAwaitBurnEnd(job.session, total, shown, tally, EARLY_BURN_QUIET_MS, ended);
        // Kept apart from rc, because the wait tells through ended, not through its result code,
        // whether the true end came.
        job.state.burnEndedEarly = !ended;
    }
    return Outcome::Of(rc);
}

}  // namespace stb
