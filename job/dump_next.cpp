// Checks the dump's output at Next; nothing is created or emptied until a dump is complete.
#include "job/dump_next.h"

#include <string>

#include "image/upgrade_selection.h"
#include "job/job_messages.h"

namespace stb {

int PrepareDumpOutput(SetupChoices& page, UserPrompt& prompt) {
    page.image.selectedIndex = SelectedIndexFor(page.image);
    if (page.image.filePath.empty()) {
        prompt.ShowMessage(
            {MessageOwner::Page, TEXT_ENTER_FILE, CAPTION_WARNING, MessageIcon::Exclamation});
        return -1;
    }
    std::string why;
    if (!page.dumpOutput.Prepare(page.image.filePath, why)) {
        prompt.ShowMessage(
            {MessageOwner::Page, TEXT_CANNOT_OPEN_FILE, CAPTION_WARNING, MessageIcon::Exclamation});
        page.image.filePath.clear();
        return -1;
    }
    return 0;
}

}  // namespace stb
