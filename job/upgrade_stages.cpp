// The upgrade's stages from the receiver query to the burn, with their effects on the transfer
// and burn pages in the order the wizard shows them.
#include "job/upgrade_stages.h"

#include <memory>
#include <new>

#include "common/clock.h"
#include "image/compatibility_query.h"
#include "image/image_format.h"
#include "image/image_source.h"
#include "job/job_messages.h"
#include "job/job_progress.h"
#include "protocol/stb_commands.h"

namespace stb {
namespace {

void SheetError(const JobContext& job, const char* text, MessageIcon icon) {
    job.view.ShowMessage({MessageOwner::Sheet, text, CAPTION_ERROR, icon});
}

std::unique_ptr<std::uint8_t[]> TakeBuffer(std::uint64_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

// A move's share of the download, as the plan's download total counts it.
std::uint64_t MovedBytes(const StbChunk& chunk) {
    return std::uint64_t{chunk.length} + CRC_COVER_OFFSET;
}

}  // namespace

int CollectInfoStage(const JobContext& job) {
    JobState& state = job.state;
    const SetupImage& image = state.page1.image;
    job.view.ShowControl(WizardPage::Transfer, IDC_COLLECT_INFO_LABEL);
    if (CheckCompatibility(job.session, image.filePath, image.singleChunkImage,
                           state.writeBootLoader, state.stbInfo, job.view) == 0) {
        return 0;
    }
    switch (ChooseUpgradeRoute(image.selectedIndex, state.writeBootLoader, state.chunkTable,
                               image.singleChunkImage, state.stbInfo, state.plan, job.view)) {
        case UpgradeRoute::SlaveDataDestroyed:
            job.view.EnableButton(WizardButton::Back, true);
            job.view.EnableButton(WizardButton::Next, false);
            return 0;
        case UpgradeRoute::Stop:
            return 0;
        case UpgradeRoute::Plan:
        case UpgradeRoute::WholeImage:
            break;
    }
    job.view.ShowControl(WizardPage::Transfer, IDC_COLLECT_INFO_DONE);
    return 1;
}

std::uint32_t StartAddress(const JobState& state) {
    if (state.writeBootLoader == 1) {
        return 0;
    }
    if (state.page1.image.singleChunkImage == 1) {
        return state.stbInfo.chunks[0].next;
    }
    return state.chunkTable.entries[0].nextOffset;
}

int SetAddressStage(const JobContext& job) {
    return StbSetAddress(job.session, StartAddress(job.state)) == RC_SUCCESS ? 1 : 0;
}

int MoveChunk(const JobContext& job, std::uint32_t index, std::uint32_t span) {
    const StbInfo& info = job.state.stbInfo;
    if (index >= info.chunkCount || index >= STB_MAX_CHUNKS) {
        return 0;
    }
    return StbMove(job.session, info.chunks[index].id, span) == RC_SUCCESS ? 1 : 0;
}

int TransferChunk(const JobContext& job, std::uint32_t index) {
    JobState& state = job.state;
    if (index >= state.chunkTable.chunkCount) {
        return 0;
    }
    const ChunkEntry& entry = state.chunkTable.entries[index];
    const std::uint64_t span = ChunkSpan(entry);
    // Entry 0 is read from the file's start, where an opened file already stands.
    const std::uint64_t offset = index != 0 ? entry.fileOffset : 0;

    // The file is opened before the buffer is taken, so that a span the file cannot hold is
    // refused before anything of that size is allocated.
    ImageFile file;
    if (!file.Open(state.page1.image.filePath)) {
        SheetError(job, TEXT_CANNOT_OPEN_FILE, MessageIcon::Stop);
        return 0;
    }
    if (offset + span > file.Length()) {
        SheetError(job, TEXT_READ_FILE_ERROR, MessageIcon::Stop);
        return 0;
    }
    std::unique_ptr<std::uint8_t[]> buffer = TakeBuffer(span);
    if (!buffer) {
        return 0;
    }
    if (file.ReadAt(offset, buffer.get(), span) != span) {
        SheetError(job, TEXT_READ_FILE_ERROR, MessageIcon::Stop);
        return 0;
    }
    state.transferStarted.store(1);
    state.currentSpan = span;
    SleepMs(CHUNK_PAUSE_MS);
    const ResultCode result =
        StbDownload(job.session, buffer.get(), static_cast<std::uint32_t>(span),
                    ChunkProgressFor(job), job.control.MakeCancelCheck());
    SleepMs(CHUNK_PAUSE_MS);
    buffer.reset();
    file.Close();
    if (result != RC_SUCCESS) {
        return 0;
    }
    state.doneBytes += span;
    return 1;
}

int TransferWholeImage(const JobContext& job) {
    JobState& state = job.state;
    ImageFile file;
    if (!file.Open(state.page1.image.filePath)) {
        SheetError(job, TEXT_CANNOT_OPEN_FILE, MessageIcon::Stop);
        return 0;
    }
    const std::uint64_t length = file.Length();
    // A file that has grown beyond any image since Browse checked it is not read.
    if (length > IMAGE_SIZE_4M) {
        SheetError(job, TEXT_READ_FILE_ERROR, MessageIcon::Stop);
        return 0;
    }
    state.plan.burnTotal = length;
    std::unique_ptr<std::uint8_t[]> buffer = TakeBuffer(length);
    if (!buffer) {
        SheetError(job, TEXT_NO_MEMORY_FOR_FILE, MessageIcon::None);
        return 0;
    }
    if (file.ReadAt(0, buffer.get(), length) != length) {
        SheetError(job, TEXT_READ_FILE_ERROR, MessageIcon::Stop);
        return 0;
    }
    const ResultCode result =
        StbDownload(job.session, buffer.get(), static_cast<std::uint32_t>(length),
                    TransferPercentFor(job), job.control.MakeCancelCheck());
    return result == RC_SUCCESS ? 1 : 0;
}

int DownloadStage(const JobContext& job) {
    JobState& state = job.state;
    job.view.SetControlText(WizardPage::Transfer, IDC_TRANSFER_LABEL, TEXT_START_DOWNLOADING);
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_LABEL);
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_BAR);
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_PERCENT);
    ResetProgress(job, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT);
    state.doneBytes = 0;
    if (state.writeBootLoader == 1) {
        if (TransferWholeImage(job) == 0) {
            return 0;
        }
    } else {
        for (std::uint32_t i = 1; i < state.plan.stepCount(); ++i) {
            const PlanStep step = state.plan.steps[i];
            if (step.kind == STEP_MOVE) {
                if (MoveChunk(job, step.index, step.span) == 0) {
                    return 0;
                }
                // A kept chunk is part of the download's total; its share is done once moved.
                state.doneBytes += MovedBytes(state.stbInfo.chunks[step.index]);
                ChunkProgress(job, 0);
            } else if (TransferChunk(job, step.index) == 0) {
                return 0;
            }
            SleepMs(CHUNK_PAUSE_MS);
        }
        if (state.plan.downloadTotal == 0) {
            TransferPercent(job, PERCENT_MAX);
        }
    }
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_DONE);
    job.view.ShowControl(WizardPage::Transfer, IDC_BURN_WARNING);
    job.view.EnableButton(WizardButton::Next, true);
    return 1;
}

int BurnStage(const JobContext& job) {
    job.view.ShowControl(WizardPage::Burn, IDC_BURN_BAR);
    job.view.ShowControl(WizardPage::Burn, IDC_BURN_PERCENT);
    ResetProgress(job, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT);
    const auto total = static_cast<std::uint32_t>(job.state.plan.burnTotal);
    if (StbBurn(job.session, total, BurnPercentFor(job)) == RC_SUCCESS) {
        job.view.ShowControl(WizardPage::Burn, IDC_BURN_SUCCESS);
        job.view.EnableButton(WizardButton::Next, true);
        job.view.EnableButton(WizardButton::Finish, true);
        return 1;
    }
    job.view.ShowControl(WizardPage::Burn, IDC_BURN_FAILED);
    return 0;
}

}  // namespace stb
