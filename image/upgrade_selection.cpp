// Turning the Upgrade Type choice into selected marks.
#include "image/upgrade_selection.h"

#include <algorithm>

namespace stb {
namespace {

// Turns the chosen list item into marks on the chunk table or into the boot loader flag.
// ChooseWhatToWrite first stores the table index from SelectedIndexFor, then checks the path, its
// acceptance and the choice in that order. The old marks are cleared only once these checks have
// passed.
constexpr const char* ENTER_FILE_TEXT = "Please enter file!";
constexpr const char* SELECT_TYPE_TEXT = "Please select upgrade type!";

void Warn(UserPrompt& prompt, const char* text) {
    prompt.ShowMessage({MessageOwner::Page, text, "Warning", MessageIcon::Exclamation});
}

}  // namespace

std::int32_t SelectedIndexFor(const ImageChoice& setup) {
    if (setup.typeIndex < 0 ||
        static_cast<std::size_t>(setup.typeIndex) >= setup.upgradeTypes.size()) {
        return -1;
    }
    return static_cast<std::int32_t>(
        setup.upgradeTypes[static_cast<std::size_t>(setup.typeIndex)].tableIndex);
}

bool ChooseWhatToWrite(ImageChoice& setup, ChunkTable& table, bool& writeBootLoader,
                       UserPrompt& prompt) {
    setup.selectedIndex = SelectedIndexFor(setup);
    if (setup.filePath.empty()) {
        Warn(prompt, ENTER_FILE_TEXT);
        return false;
    }
    if (setup.filePath != setup.acceptedPath) {
        // The path is copied because AcceptImage also receives setup, which holds it. Even an
        // accepted image returns false, since selectedIndex was taken from the earlier list.
        const std::string typedPath = setup.filePath;
        AcceptImage(typedPath, setup, table, prompt);
        return false;
    }
    if (setup.selectedIndex == -1) {
        Warn(prompt, SELECT_TYPE_TEXT);
        return false;
    }
    const std::uint32_t count = std::min(table.chunkCount, CHUNK_TABLE_CAPACITY);
    for (std::uint32_t i = 0; i < count; ++i) {
        table.entries[i].selected = 0;
    }
    writeBootLoader = false;
    const auto chosen = static_cast<std::uint32_t>(setup.selectedIndex);
    if (chosen == 0) {
        // With a count of 5 this marks entries 1 to 4, leaving out the boot loader at 0; a
        // single-chunk image has entry 0 marked too.
        for (std::uint32_t i = setup.singleChunkImage ? 0 : 1; i < count; ++i) {
            table.entries[i].selected = 1;
        }
    } else if (chosen < count) {
        table.entries[chosen].selected = 1;
    } else {
        writeBootLoader = true;
    }
    return true;
}

}  // namespace stb
