// The image and Upgrade Type of the subcommands that write or compare one: the image checked,
// the type's item taken by its text, and what to write chosen from it.
#pragma once

#include <string>

#include "common/user_prompt.h"
#include "job/job_state.h"

namespace stb::cli {

// Accepts the image and takes the Upgrade Type item whose text is type (the first item when
// type is empty). EXIT_OK, or the exit code of the refusal.
int ChooseImage(const std::string& imagePath, const std::string& type, JobState& state,
                UserPrompt& prompt);

// The --type option's help, as upgrade and station take it.
inline constexpr const char* UPGRADE_TYPE_HELP =
    "Upgrade Type: \"allcode\", \"allcode + bootloader\" or a chunk's name (default: the first "
    "item)";

}  // namespace stb::cli
