// The wizard's message boxes on Qt, as the logic chose them (ui/wizard/wizard_prompt.h).
#pragma once

#include <QWidget>

#include "ui/wizard/window_requests.h"

namespace stb {

// Modal on the user-interface thread; returns once the box is closed. The box's details, when
// it has any, are its detailed text.
BoxAnswer ShowBox(QWidget* owner, const BoxRequest& box);
// The same box without a modal loop: it waits beside the windows and goes when closed.
void ShowBoxBeside(QWidget* owner, const BoxRequest& box);

}  // namespace stb
