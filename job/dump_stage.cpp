// Asks the receiver for its report, reads the whole flash into one buffer, checks that its
// length is the flash's, and hands it to the dump output in one piece once the last block has
// arrived.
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

// A whole flash is as long as a flash can be and, when the receiver's report names its flash,
// as long as that one: a damaged length would otherwise pass for a smaller dump.
bool IsWholeFlash(std::int32_t length, std::uint32_t reportedFlashSize) {
    const auto bytes = static_cast<std::uint32_t>(length);
    return length > 0 && IsKnownFlashSize(bytes) &&
           (reportedFlashSize == 0 || bytes == reportedFlashSize);
}

std::string WrongLengthText(std::int32_t length, std::uint32_t reportedFlashSize) {
    const std::string announced = "The receiver announced a dump of " +
                                  std::to_string(static_cast<std::uint32_t>(length)) + " bytes";
    if (reportedFlashSize != 0) {
        return announced + ", but its flash holds " + std::to_string(reportedFlashSize) +
               " bytes. Nothing was written.";
    }
    return announced + ", which is not the size of any flash. Nothing was written.";
}

}  // namespace

Outcome DumpStage(const JobContext& job) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[DUMP_BUFFER_SIZE]);
    if (!buffer) {
        job.events.ShowMessage(
            {MessageOwner::Sheet, TEXT_NO_MEMORY_FOR_DUMP, CAPTION_ERROR, MessageIcon::None});
        return Outcome::Refusal();
    }
    // The receiver's report names its flash, and so how long the dump must be.
    StbInfo& info = job.state.stbInfo;
    info = StbInfo{};
    std::uint32_t version = 0;
    if (const ResultCode rc = StbQueryInfo(job.session, version, info); rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    info.loaderVersion = version;
    job.events.ReceiverReported(info);
    const std::uint32_t capacity = info.flashSize != 0 && info.flashSize < DUMP_BUFFER_SIZE
                                       ? info.flashSize
                                       : DUMP_BUFFER_SIZE;
    std::int32_t length = 0;
    const ResultCode rc =
        StbDump(job.session, buffer.get(), capacity, length, StageProgressFor(job, JobStage::Dump),
                job.control.MakeCancelCheck(), WHOLE_FLASH_START, WHOLE_FLASH_SIZE);
    const bool lengthAnnounced = rc == RC_DUMP_LENGTH_ERROR || rc == RC_SUCCESS;
    if (lengthAnnounced && !IsWholeFlash(length, info.flashSize)) {
        job.events.ShowMessage({MessageOwner::Sheet, WrongLengthText(length, info.flashSize),
                                CAPTION_ERROR, MessageIcon::Stop});
        return Outcome::Failure(RC_DUMP_LENGTH_ERROR);
    }
    if (rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    std::string why;
    if (!job.state.setup.dumpOutput.Commit(buffer.get(), static_cast<std::size_t>(length), why)) {
        job.events.ShowMessage(
            {MessageOwner::Sheet, TEXT_CANNOT_WRITE_FILE, CAPTION_ERROR, MessageIcon::Stop, why});
        return Outcome::Refusal();
    }
    return Outcome::Success();
}

}  // namespace stb
