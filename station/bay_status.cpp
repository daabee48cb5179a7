// The bay's state names and how the stages of an upgrade move the bay from state to state.
#include "station/bay_status.h"

namespace stb {
namespace {

// The bay's state while stage runs: the handshake is the wait for a receiver.
BayState StateDuring(JobStage stage) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // stage added without a state here.
    switch (stage) {
        case JobStage::LoadImage:
        case JobStage::OpenPort:
        case JobStage::Connect:
            return BayState::Waiting;
        case JobStage::CollectInfo:
        case JobStage::SetAddress:
            return BayState::Connecting;
        case JobStage::Download:
        case JobStage::Dump:
            return BayState::Downloading;
        case JobStage::Burn:
            return BayState::Burning;
        case JobStage::ReportCheck:
            return BayState::Checking;
        case JobStage::ReadBack:
            return BayState::Verifying;
    }
    return BayState::Connecting;
}

// Compares before it overwrites, so the result tells whether anything visible moved: Downloading
// at 40 set to Downloading at 40 gives false, at 41 true.
bool Set(BayStatus& status, BayState state, int percent) {
    const bool changed = status.state != state || status.percent != percent;
    status.state = state;
    status.percent = percent;
    return changed;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run and need no copy.
std::string_view BayStateName(BayState state) {
    switch (state) {
        case BayState::Idle:
            return "idle";
        case BayState::Waiting:
            return "waiting";
        case BayState::Connecting:
            return "connecting";
        case BayState::Downloading:
            return "downloading";
        case BayState::Burning:
            return "burning";
        case BayState::Checking:
            return "checking";
        case BayState::Verifying:
            return "verifying";
        case BayState::Done:
            return "done";
        case BayState::Failed:
            return "failed";
        case BayState::NoReceiver:
            return "no receiver";
        case BayState::NoDevice:
            return "no device";
        case BayState::Unusable:
            return "unusable";
        case BayState::ImageLost:
            return "image changed";
        case BayState::Stopped:
            return "stopped";
    }
    return "?";
}

// Stopped and NoReceiver do not count: Bay::Run keeps a result as the bay's last state in cases
// where it would otherwise write Stopped over it.
bool IsResult(BayState state) {
    return state == BayState::Done || state == BayState::Failed;
}

bool IsDeviceTrouble(BayState state) {
    return state == BayState::NoDevice || state == BayState::Unusable;
}

// A problem with the device or image comes before any result. While a receiver is handled the note
// is empty, so the previous box's result is not taken for this one's; in the remaining states it
// is lastResult, empty until a first result is stored.
std::string BayNote(const BayStatus& status) {
    if (status.state == BayState::Unusable) {
        return status.deviceProblem;
    }
    if (status.state == BayState::ImageLost) {
        return status.imageProblem;
    }
    const bool handling = status.state == BayState::Connecting ||
                          status.state == BayState::Downloading ||
                          status.state == BayState::Burning || status.state == BayState::Checking ||
                          status.state == BayState::Verifying;
    return handling ? std::string() : status.lastResult;
}

// Changes status without locking; Bay::OnRecord calls it with its mutex held. A "job_ended" record
// changes nothing here, as the final state is set by Bay::Settle.
bool ApplyJobEvent(BayStatus& status, const JobEventRecord& record) {
    const std::string_view event = record.event;
    // Until a receiver answers, the last one's result is what the bay has to show.
    const BayState waiting = IsResult(status.state) ? status.state : BayState::Waiting;
    if (event == "job_started") {
        status.deviceProblem.clear();
        return Set(status, waiting, -1);
    }
    if (!record.stage) {
        return false;
    }
    const JobStage stage = *record.stage;
    if (event == "stage_started") {
        BayState state = StateDuring(stage);
        state = state == BayState::Waiting ? waiting : state;
        // Counted stages start at 0 percent; the others carry -1, meaning no percentage.
        const bool counted = state == BayState::Downloading || state == BayState::Burning ||
                             state == BayState::Verifying;
        return Set(status, state, counted ? 0 : -1);
    }
    if (event == "stage_progress") {
        const BayState state = StateDuring(stage);
        // A record without a percentage keeps the one shown: after 40, it stays 40.
        return Set(status, state == BayState::Waiting ? waiting : state,
                   record.percent.value_or(status.percent));
    }
    // Leaving Done or Failed here also makes later events compute waiting as Waiting, so the old
    // result does not come back during this job.
    if (event == "stage_finished" && stage == JobStage::Connect) {
        // A receiver answered: from here on its trouble is a failure, not an empty bay.
        return Set(status, BayState::Connecting, -1);
    }
    return false;
}

}  // namespace stb
