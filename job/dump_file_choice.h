// Choosing a dump's file: one must be named and creatable.
#pragma once

#include "common/user_prompt.h"
#include "job/job_state.h"

namespace stb {

// Once the person's choices are taken into choices. True to go on with the dump output
// prepared; false to choose again, after "Please enter file!" or, with the path emptied,
// "Can not open file!" (both "Warning", exclamation).
bool PrepareDumpOutput(JobChoices& choices, UserPrompt& prompt);

}  // namespace stb
