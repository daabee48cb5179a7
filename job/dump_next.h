// Next on the setup page in Dump Flash mode: a file must be named and creatable.
#pragma once

#include "common/user_prompt.h"
#include "job/job_state.h"

namespace stb {

// After the page's controls were taken into choices. True to go on to the transfer page with the
// dump output prepared; false to stay, after "Please enter file!" or, with the path emptied,
// "Can not open file!" (both "Warning", exclamation, owned by the page).
bool PrepareDumpOutput(SetupChoices& choices, UserPrompt& prompt);

}  // namespace stb
