// The stages an upgrade runs after the connection: the receiver's information and the plan, the
// start address, the download of the plan (or of the whole image), and the burn. Each returns
// its outcome; the runner reports it and ends the job after a failure.
#pragma once

#include <cstdint>

#include "job/job_context.h"
#include "protocol/echo_commands.h"

namespace stb {

// Pause before and after each chunk's download, and after every plan step, in ms.
inline constexpr std::uint32_t CHUNK_PAUSE_MS = 100;
// After a burn's end that came before its reports reached the total: the silence, in ms, after
// which a receiver that sent neither a report nor its end is taken to have stopped burning. A
// running burn may keep that long between two bytes, so no shorter silence tells it has ended.
inline constexpr std::uint32_t EARLY_BURN_QUIET_MS = ECHO_BURN_BYTE_TIMEOUT_MS;

// Reads the accepted image into the job's copy and checks it; refused with the image check's
// message.
Outcome LoadImageStage(const JobContext& job);
Outcome CollectInfoStage(const JobContext& job);
// The receiver's report into info, cleared first.
ResultCode QueryReport(const JobContext& job, StbInfo& info);
// The plan (or the whole image) for the chosen upgrade type and the report in the state; a
// refusal, after its message or question, when the upgrade is not to go on.
Outcome PlanTheWrite(const JobContext& job);
Outcome SetAddressStage(const JobContext& job);
Outcome DownloadStage(const JobContext& job);
// The burn; after an end that came before its reports reached the total it listens on, and notes
// in the state whether the receiver's end is still in doubt.
Outcome BurnStage(const JobContext& job);

// The receiver keeps its chunk index (of stbInfo), placed span bytes before the next one.
Outcome MoveChunk(const JobContext& job, std::uint32_t index, std::uint32_t span);
// Sends the table entry of a transfer step: its span of bytes from its place in the image, or
// the whole place it fills in the receiver's layout.
Outcome TransferChunk(const JobContext& job, const PlanStep& step);
// Sends the whole image in one piece ("allcode + bootloader").
Outcome TransferWholeImage(const JobContext& job);

// Where the new data begins: 0 with the boot loader, else just behind it.
std::uint32_t StartAddress(const JobState& state);

}  // namespace stb
