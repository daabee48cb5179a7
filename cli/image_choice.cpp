// The image's check and the Upgrade Type item taken by its text.
#include "cli/image_choice.h"

#include <iostream>

#include "cli/console_prompt.h"
#include "cli/exit_codes.h"
#include "common/printable_text.h"
#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"

namespace stb::cli {
namespace {

// The list item whose text is type; the first item, as the wizard chooses, when none is given.
bool ChooseType(const std::string& type, ImageChoice& setup) {
    if (type.empty()) {
        setup.typeIndex = 0;
        return true;
    }
    for (std::size_t k = 0; k < setup.upgradeTypes.size(); ++k) {
        // A name is also found as it was shown, in case it holds bytes that cannot be typed.
        const std::string& text = setup.upgradeTypes[k].text;
        if (text == type || PrintableText(text) == type) {
            setup.typeIndex = static_cast<std::int32_t>(k);
            return true;
        }
    }
    std::cerr << "stbflash: the image has no Upgrade Type \"" << PrintableText(type)
              << "\"; it offers:";
    for (const UpgradeTypeItem& item : setup.upgradeTypes) {
        std::cerr << " \"" << PrintableText(item.text) << "\"";
    }
    std::cerr << "\n";
    return false;
}

}  // namespace

int ChooseImage(const std::string& imagePath, const std::string& type, JobState& state,
                UserPrompt& prompt) {
    ImageChoice& setup = state.choices.image;
    ImageInspection seen;
    if (!AcceptImage(imagePath, setup, state.chunkTable, prompt, &seen)) {
        PrintRejectionReason(seen);
        return EXIT_REJECTED;
    }
    if (!ChooseType(type, setup)) {
        return EXIT_USAGE;
    }
    if (!ChooseWhatToWrite(setup, state.chunkTable, state.writeBootLoader, prompt)) {
        return EXIT_REJECTED;
    }
    return EXIT_OK;
}

}  // namespace stb::cli
