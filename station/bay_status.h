// What one bay of a station shows: its label and device, its state (waiting for a receiver,
// connecting, downloading, burning, verifying, done, failed, stopped), the running stage's percent,
// the receivers it has done and failed, and the last result's text; and how a job's events move it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "job/job_event_record.h"

namespace stb {

enum class BayState {
    Idle,
    Waiting,
    Connecting,
    Downloading,
    Burning,
    Verifying,
    Done,
    Failed,
    Stopped
};

// "idle", "waiting", "connecting", ...
std::string_view BayStateName(BayState state);

struct BayStatus {
    std::size_t index = 0;  // the bay's place in the station, from 0
    std::string label;
    std::string device;
    BayState state = BayState::Idle;
    int percent = -1;  // of the running download or burn; -1 when none runs
    unsigned done = 0;
    unsigned failed = 0;
    std::string lastResult;  // the text of the last receiver's result; empty before the first
};

// Moves the bay's state and percent by one of its job's events; the job's end is the bay's to
// judge (see Bay) and leaves the status as it is. True when anything shown changed.
bool ApplyJobEvent(BayStatus& status, const JobEventRecord& record);

}  // namespace stb
