// What one bay of a station shows: its label and device, its state (waiting for a receiver,
// connecting, downloading, burning, checking, verifying, done, failed, no receiver, no device,
// unusable, image changed, stopped), the running stage's percent, the receivers it has done, failed
// and cancelled, the last result's text and what is wrong with its device; and how a job's events
// move it.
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
    Checking,   // the receiver's report after the burn is checked against what was sent
    Verifying,  // the written flash is read back and compared (a station that reads back)
    Done,
    Failed,
    NoReceiver,  // with --once: the handshake gave up, no receiver came
    NoDevice,    // the device is not there (an adapter unplugged, a mistyped name)
    Unusable,    // the device is there but carries no line (a file, a folder, in use, ...)
    ImageLost,   // the station's image changed or went away since it was checked: the bay ended
    Stopped
};

// "idle", "waiting", "connecting", ..., "no receiver", "no device", "unusable", "image changed",
// "stopped".
std::string_view BayStateName(BayState state);
// Every state, for a view that sizes its column once.
inline constexpr BayState ALL_BAY_STATES[] = {
    BayState::Idle,      BayState::Waiting,    BayState::Connecting, BayState::Downloading,
    BayState::Burning,   BayState::Checking,   BayState::Verifying,  BayState::Done,
    BayState::Failed,    BayState::NoReceiver, BayState::NoDevice,   BayState::Unusable,
    BayState::ImageLost, BayState::Stopped};
// Done or failed: the state a bay keeps, with its result, until the next receiver answers.
bool IsResult(BayState state);
// The device could not be used: no device, or unusable.
bool IsDeviceTrouble(BayState state);

struct BayStatus {
    std::size_t index = 0;  // the bay's place in the station, from 0
    std::string label;
    std::string device;
    BayState state = BayState::Idle;
    int percent = -1;  // of the running download or burn; -1 when none runs
    unsigned done = 0;
    unsigned failed = 0;
    unsigned cancelled = 0;     // receivers whose job a stop cut short
    std::string lastResult;     // the text of the last receiver's result; empty before the first
    std::string deviceProblem;  // unusable: what is wrong with the device
    std::string imageProblem;   // image changed: what the job found when it read the image again
};

// What a bay's line ends with: what is wrong with its device or its image, or, while no receiver
// is being handled, the last receiver's result.
std::string BayNote(const BayStatus& status);

// Moves the bay's state and percent by one of its job's events; the job's end is the bay's to
// judge (see Bay) and leaves the status as it is. A result stays shown while the job waits for a
// receiver. True when anything shown changed.
bool ApplyJobEvent(BayStatus& status, const JobEventRecord& record);

}  // namespace stb
