// The wizard's message boxes on Qt, as the logic chose them (ui/wizard/wizard_prompt.h).
#pragma once

#include <QWidget>

#include "common/user_prompt.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_prompt.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

// Modal on the user-interface thread; returns once the box is closed. The box's details, when
// it has any, are its detailed text.
BoxAnswer ShowBox(QWidget* owner, const BoxRequest& box);
// The same box without a modal loop: it waits beside the windows and goes when closed.
void ShowBoxBeside(QWidget* owner, const BoxRequest& box);

// The prompts of a window other than the wizard's pages: boxes owned by owner, shown at once on
// the calling (UI) thread, the application's carrying applicationTitle.
class PagePrompt : public BoxPrompt {
  public:
    explicit PagePrompt(QWidget& owner, const char* applicationTitle = APPLICATION_TITLE)
        : BoxPrompt([&owner](const BoxRequest& box) { return ShowBox(&owner, box); },
                    applicationTitle) {}
};

}  // namespace stb
