// The bay's state names and how the stages of an upgrade move the bay from state to state.
#include "station/bay_status.h"

namespace stb {
namespace {

// The bay's state while stage runs: the handshake is the wait for a receiver.
BayState StateDuring(JobStage stage) {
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
        case JobStage::ReadBack:
            return BayState::Verifying;
    }
    return BayState::Connecting;
}

bool Set(BayStatus& status, BayState state, int percent) {
    const bool changed = status.state != state || status.percent != percent;
    status.state = state;
    status.percent = percent;
    return changed;
}

}  // namespace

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
        case BayState::Verifying:
            return "verifying";
        case BayState::Done:
            return "done";
        case BayState::Failed:
            return "failed";
        case BayState::Stopped:
            return "stopped";
    }
    return "?";
}

bool ApplyJobEvent(BayStatus& status, const JobEventRecord& record) {
    const std::string_view event = record.event;
    if (event == "job_started") {
        return Set(status, BayState::Waiting, -1);
    }
    if (!record.stage) {
        return false;
    }
    const JobStage stage = *record.stage;
    if (event == "stage_started") {
        const BayState state = StateDuring(stage);
        const bool counted = state == BayState::Downloading || state == BayState::Burning ||
                             state == BayState::Verifying;
        return Set(status, state, counted ? 0 : -1);
    }
    if (event == "stage_progress") {
        return Set(status, StateDuring(stage), record.percent.value_or(status.percent));
    }
    if (event == "stage_finished" && stage == JobStage::Connect) {
        // A receiver answered: from here on its trouble is a failure, not an empty bay.
        return Set(status, BayState::Connecting, -1);
    }
    return false;
}

}  // namespace stb
