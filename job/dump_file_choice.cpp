// Checks the dump's output before the job; nothing is created or emptied until a dump is complete.
#include "job/dump_file_choice.h"

#include <string>

#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "job/job_messages.h"

namespace stb {

bool PrepareDumpOutput(JobChoices& choices, UserPrompt& prompt) {
    choices.image.selectedIndex = SelectedIndexFor(choices.image);
    if (choices.image.filePath.empty()) {
        prompt.ShowMessage(
            {MessageOwner::Page, TEXT_ENTER_FILE, CAPTION_WARNING, MessageIcon::Exclamation});
        return false;
    }
    std::string why;
    if (!choices.dumpOutput.Prepare(choices.image.filePath, why)) {
        prompt.ShowMessage({MessageOwner::Page, CANNOT_OPEN_TEXT, CAPTION_WARNING,
                            MessageIcon::Exclamation, why, FailureCause::OutputFileFailed});
        choices.image.filePath.clear();
        return false;
    }
    return true;
}

}  // namespace stb
