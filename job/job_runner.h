// The two job bodies that a worker runs from connection to end: an upgrade and a dump.
//
// The caller (the wizard sheet, or the command line) fills the JobState, calls
// JobControl::BeginJob() and then runs one of these on the worker thread. The upgrade posts
// PostDownloadDone() after its download and waits in JobControl::WaitForBurnRelease() until the
// burn page calls ReleaseBurn() (or a stop ends the job without a burn); after a good burn it
// posts PostBurnDone(), after which the caller alone may use the session (CloseLink).
#pragma once

#include <cstdint>

#include "job/job_context.h"

namespace stb {

// Pause between the release into the burn and the burn command, in ms.
inline constexpr std::uint32_t BURN_START_PAUSE_MS = 5;

// 1 after a good burn, 0 after the failure path (transfer page's failure text, Back and Cancel
// enabled, Next and Finish disabled). The plan is released on both ends.
int UpgradeJob(const JobContext& job);
// 1 when the output holds the dump, 0 after the failure path (Back enabled, Next, Finish and
// Cancel disabled).
int DumpJob(const JobContext& job);

}  // namespace stb
