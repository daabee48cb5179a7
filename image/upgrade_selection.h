// Choosing what an upgrade writes: the chosen Upgrade Type item becomes selected marks in the
// chunk table, or the flag to write the whole file with the boot loader.
#pragma once

#include <cstdint>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "image/image_acceptance.h"

namespace stb {

// The table index the chosen item stands for (chunkCount for "allcode + bootloader"), -1 when
// no item is chosen.
std::int32_t SelectedIndexFor(const ImageChoice& setup);

// Once the person's choices are taken into setup. True when the choice is taken (marks and
// writeBootLoader set), false when a message was shown and the choice must be made again.
// A path that is not the one last accepted (typed in) is checked as a chosen file is; the
// choice is then made again from its new list.
bool ChooseWhatToWrite(ImageChoice& setup, ChunkTable& table, bool& writeBootLoader,
                       UserPrompt& prompt);

}  // namespace stb
