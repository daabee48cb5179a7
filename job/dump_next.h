// Next on the setup page in Dump Flash mode: a file must be named and creatable.
#pragma once

#include "common/user_prompt.h"
#include "job/job_state.h"

namespace stb {

// After the page's controls were taken into page. 0 to go on to the transfer page with the
// dump output prepared; -1 to stay, after "Please enter file!" or, with the path emptied,
// "Can not open file!" (both "Warning", exclamation, owned by the page).
int PrepareDumpOutput(SetupChoices& page, UserPrompt& prompt);

}  // namespace stb
