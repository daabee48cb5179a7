// What a job does to find out whether the receiver holds the image: after every burn, on the
// same session and before the reboot, the receiver's chunk report against what the burn must
// have left (always) and the read-back of every span the image wrote (on request); and the
// verify job's report stage, which plans as an upgrade would without checking or writing.
#pragma once

#include <cstdint>
#include <vector>

#include "image/readback_check.h"
#include "job/job_context.h"

namespace stb {

// How long the report query is tried again after a burn that reported its end before its
// progress reached the total, in ms: twice the silence a burn may keep between two reports.
inline constexpr std::uint32_t EARLY_BURN_END_WAIT_MS = 60000;

// Asks the receiver for its report again and compares it with what the burn must have left.
// After an early end of the burn the query is tried again until the receiver answers.
Outcome ReportCheckStage(const JobContext& job);

// Reads back the spans the upgrade wrote from the image and compares them byte for byte.
Outcome ReadBackStage(const JobContext& job);

// The receiver's report and the plan the chosen upgrade type would carry out, for the verify job.
Outcome VerifyInfoStage(const JobContext& job);

// The spans the chosen upgrade type writes, for the plan or the whole image now in the state.
std::vector<WrittenSpan> SpansToReadBack(const JobState& state);

}  // namespace stb
