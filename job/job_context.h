// What every job routine works on: the sheet's state, the events through which the job reports,
// the control through which the wizard or the command line releases, stops or cancels it, and
// the job's own receiver session.
#pragma once

#include "job/job_control.h"
#include "job/job_events.h"
#include "job/job_state.h"
#include "protocol/receiver_session.h"

namespace stb {

struct JobContext {
    JobState& state;
    JobEvents& events;
    JobControl& control;
    ReceiverSession& session;
};

}  // namespace stb
