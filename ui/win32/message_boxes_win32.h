// The wizard's message boxes on Windows: MessageBoxW, or a task dialog when the box has a
// detailed text, which then waits behind the dialog's "details" control as it does in the
// other face.
#pragma once

#include <windows.h>

#include "ui/wizard/wizard_face.h"

namespace stb {

// Modal to owner (none: a box of its own, the other windows going on), opened centred on the
// owner's window (a box of its own: on the program's window in front); returns once it is
// closed. A quoted text in the details is never broken across lines.
BoxAnswer ShowBoxWin32(HWND owner, const BoxRequest& box);

}  // namespace stb
