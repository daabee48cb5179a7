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

Outcome DumpStage(const JobContext& job) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[DUMP_BUFFER_SIZE]);
    if (!buffer) {
        job.events.ShowMessage(
            {MessageOwner::Sheet, TEXT_NO_MEMORY_FOR_DUMP, CAPTION_ERROR, MessageIcon::None});
        return Outcome::Refusal();
    }
    std::int32_t length = 0;
    if (const ResultCode rc =
            StbDump(job.session, buffer.get(), DUMP_BUFFER_SIZE, length,
                    StageProgressFor(job, JobStage::Dump), job.control.MakeCancelCheck(),
                    WHOLE_FLASH_START, WHOLE_FLASH_SIZE);
        rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    // An empty dump is no dump, whatever the command set made of it.
    if (length <= 0 || static_cast<std::uint32_t>(length) > DUMP_BUFFER_SIZE) {
        return Outcome::Failure(RC_DUMP_LENGTH_ERROR);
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
