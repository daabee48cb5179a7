// What every job routine works on: the sheet's state, the view that shows the job, the control
// through which the wizard or the command line releases, stops or cancels it, and the job's own
// receiver session.
#pragma once

#include "job/job_control.h"
#include "job/job_state.h"
#include "job/job_view.h"
#include "protocol/receiver_session.h"

namespace stb {

struct JobContext {
    JobState& state;
    JobView& view;
    JobControl& control;
    ReceiverSession& session;
};

}  // namespace stb
