// The job bodies that a worker runs from the image (or connection) to end: an upgrade, a dump
// and a verify.
//
// The caller (the wizard sheet, or the command line) fills the JobState, creates the job's
// ReceiverSession, calls JobControl::BeginJob(session) and then runs one of these on the worker
// thread. The upgrade reports DownloadDone() after its download and waits in
// JobControl::WaitForBurnRelease() until the burn page calls ReleaseBurn() (or a stop ends the
// job without a burn); after a good burn whose checks held it reports BurnDone(). Its last event
// is JobEnded();
// after it the caller alone may use the session (CloseLink).
#pragma once

#include <cstdint>

#include "job/job_context.h"

namespace stb {

// Pause between the release into the burn and the burn command, in ms.
inline constexpr std::uint32_t BURN_START_PAUSE_MS = 5;
// After a good burn the caller waits this long before it reboots the receiver (CloseLink), and
// this long after the reboot before the next job starts, in ms.
inline constexpr std::uint32_t REBOOT_PAUSE_MS = 50;
inline constexpr std::uint32_t NEXT_JOB_WAIT_MS = 15000;

// True after a good burn. The plan is released on both ends.
bool UpgradeJob(const JobContext& job);
// True when the output holds the dump.
bool DumpJob(const JobContext& job);
// True when the receiver's flash holds the image's bytes where the chosen upgrade type writes
// them. Writes nothing and sends no reboot.
bool VerifyJob(const JobContext& job);

// What the job tells, from its port and settings, as it starts.
JobStart DescribeJob(const JobState& state, JobKind kind);

}  // namespace stb
