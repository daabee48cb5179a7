// Asks the receiver for its report (and goes on without it), reads the whole flash into one
// buffer, checks the length the receiver announced, and hands the flash to the dump output in
// one piece once the last block has arrived.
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

constexpr const char* NO_REPORT_NOTE =
    "The receiver's report could not be read; the dump goes on without it.";

// The echo generation's length travels outside any CRC, so only a flash's whole length is
// taken: a size of the flash table and, when the report names the receiver's flash, that one.
// The packet generation's comes in a frame whose CRC was checked, so it governs up to the
// buffer and, when the report names it, the receiver's flash.
bool LengthAccepted(bool echo, std::int32_t length, std::uint32_t capacity,
                    std::uint32_t reportedFlashSize) {
    const auto bytes = static_cast<std::uint32_t>(length);
    if (length <= 0 || bytes > capacity) {
        return false;
    }
    if (!echo) {
        return true;
    }
    return IsKnownFlashSize(bytes) && (reportedFlashSize == 0 || bytes == reportedFlashSize);
}

std::string WrongLengthText(bool echo, std::int32_t length, std::uint32_t reportedFlashSize) {
    const std::string announced = "The receiver announced a dump of " +
                                  std::to_string(static_cast<std::uint32_t>(length)) + " bytes";
    if (reportedFlashSize != 0) {
        return announced + ", but its flash holds " + std::to_string(reportedFlashSize) +
               " bytes. Nothing was written.";
    }
    if (!echo) {
        return announced + ", more than any flash holds. Nothing was written.";
    }
    return announced + ", which is not the size of any flash. Nothing was written.";
}

// The receiver's report, which names its flash; a receiver in trouble may not give it, and the
// dump is then bounded by the buffer alone. The flash size is 0 when not known.
std::uint32_t ReportedFlashSize(const JobContext& job) {
    StbInfo& info = job.state.stbInfo;
    info = StbInfo{};
    std::uint32_t version = 0;
    if (StbQueryInfo(job.session, version, info) != RC_SUCCESS) {
        info = StbInfo{};
        job.events.Noted(NO_REPORT_NOTE);
        return 0;
    }
    info.loaderVersion = version;
    job.events.ReceiverReported(info);
    return info.flashSize;
}

}  // namespace

Outcome DumpStage(const JobContext& job) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[DUMP_BUFFER_SIZE]);
    if (!buffer) {
        job.events.ShowMessage(
            {MessageOwner::Sheet, TEXT_NO_MEMORY_FOR_DUMP, CAPTION_ERROR, MessageIcon::None});
        return Outcome::Refusal();
    }
    const std::uint32_t flashSize = ReportedFlashSize(job);
    const bool echo = UsesEchoProtocol(job.session);
    const std::uint32_t capacity =
        flashSize != 0 && flashSize < DUMP_BUFFER_SIZE ? flashSize : DUMP_BUFFER_SIZE;
    // A length refused is refused before the first block: a damaged one would cost the time of
    // the flash it names. One taken is the dump's size, told before its first block.
    const DumpLengthCheck whole = [&job, echo, capacity, flashSize](std::uint32_t announced) {
        if (!LengthAccepted(echo, static_cast<std::int32_t>(announced), capacity, flashSize)) {
            return false;
        }
        job.events.StageSize(JobStage::Dump, announced);
        return true;
    };
    std::int32_t length = 0;
    const ResultCode rc =
        StbDump(job.session, buffer.get(), capacity, length, StageProgressFor(job, JobStage::Dump),
                job.control.MakeCancelCheck(), WHOLE_FLASH_START, WHOLE_FLASH_SIZE, whole);
    const bool lengthAnnounced = rc == RC_DUMP_LENGTH_ERROR || rc == RC_SUCCESS;
    if (lengthAnnounced && !LengthAccepted(echo, length, capacity, flashSize)) {
        job.events.ShowMessage({MessageOwner::Sheet, WrongLengthText(echo, length, flashSize),
                                CAPTION_ERROR, MessageIcon::Stop});
        return Outcome::Failure(RC_DUMP_LENGTH_ERROR);
    }
    if (rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    std::string why;
    if (!job.state.choices.dumpOutput.Commit(buffer.get(), static_cast<std::size_t>(length), why)) {
        job.events.ShowMessage(
            {MessageOwner::Sheet, TEXT_CANNOT_WRITE_FILE, CAPTION_ERROR, MessageIcon::Stop, why});
        return Outcome::Refusal();
    }
    return Outcome::Success();
}

}  // namespace stb
