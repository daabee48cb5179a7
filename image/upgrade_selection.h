// What leaving the setup page in Upgrade mode decides: the chosen Upgrade Type item becomes
// selected marks in the chunk table, or the flag to write the whole file with the boot loader.
#pragma once

#include <cstdint>

#include "common/user_prompt.h"
#include "image/chunk_table.h"
#include "image/image_browse.h"

namespace stb {

// The table index the chosen item stands for (chunkCount for "allcode + bootloader"), -1 when
// no item is chosen.
std::int32_t SelectedIndexFor(const SetupImage& setup);

// Next in Upgrade mode, after the page's controls were taken into setup. True when the
// choice is taken (marks and writeBootLoader set), false when a message was shown and the page
// stays.
// A path that is not the one Browse accepted (typed into the edit box) is checked as Browse
// would; the page then stays so that its new list can be chosen from.
bool MarkSelection(SetupImage& setup, ChunkTable& table, bool& writeBootLoader, UserPrompt& prompt);

}  // namespace stb
