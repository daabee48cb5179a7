// Reads the whole flash into one buffer and hands it to the dump output in one piece once the
// last block has arrived.
#include "job/dump_stage.h"

#include <memory>
#include <new>
#include <string>

#include "job/job_messages.h"
#include "job/job_progress.h"
#include "protocol/stb_commands.h"

namespace stb {
namespace {

// The dump command's numbers that ask for the whole flash.
constexpr std::uint32_t WHOLE_FLASH_START = 0;
constexpr std::uint32_t WHOLE_FLASH_SIZE = 0;

}  // namespace

int DumpToFile(const JobContext& job) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[DUMP_BUFFER_SIZE]);
    if (!buffer) {
        job.view.ShowMessage(
            {MessageOwner::Sheet, TEXT_NO_MEMORY_FOR_DUMP, CAPTION_ERROR, MessageIcon::None});
        return 0;
    }
    std::int32_t length = 0;
    if (StbDump(job.session, buffer.get(), DUMP_BUFFER_SIZE, length, TransferPercentFor(job),
                job.control.MakeCancelCheck(), WHOLE_FLASH_START, WHOLE_FLASH_SIZE) != RC_SUCCESS) {
        return 0;
    }
    // An empty dump is no dump, whatever the command set made of it.
    if (length <= 0 || static_cast<std::uint32_t>(length) > DUMP_BUFFER_SIZE) {
        return 0;
    }
    std::string why;
    if (!job.state.page1.dumpOutput.Commit(buffer.get(), static_cast<std::size_t>(length), why)) {
        job.view.ShowMessage({MessageOwner::Sheet, TEXT_CANNOT_WRITE_FILE + std::string("\n") + why,
                              CAPTION_ERROR, MessageIcon::Stop});
        return 0;
    }
    return 1;
}

int DumpStage(const JobContext& job) {
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_LABEL);
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_BAR);
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_PERCENT);
    ResetProgress(job, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT);
    if (DumpToFile(job) == 0) {
        return 0;
    }
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_DONE);
    job.view.EnableButton(WizardButton::Finish, true);
    job.view.EnableButton(WizardButton::Back, true);
    job.view.EnableButton(WizardButton::Cancel, false);
    return 1;
}

}  // namespace stb
