// What every job routine works on: the sheet's state, the view that shows the job, and the
// control through which the wizard or the command line releases, stops or cancels it.
#pragma once

#include "job/job_control.h"
#include "job/job_state.h"
#include "job/job_view.h"

namespace stb {

struct JobContext {
    JobState& state;
    JobView& view;
    JobControl& control;
};

}  // namespace stb
