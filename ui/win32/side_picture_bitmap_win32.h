// The side pictures as Windows bitmaps, for a page's bitmap control.
#pragma once

#include <windows.h>

#include "ui/wizard/receiver_light.h"

namespace stb {

// A top-down 32-bit DIB section of the picture; the caller deletes it (DeleteObject). Null when
// the system has no memory for it.
HBITMAP SidePictureBitmap(int resource, ReceiverLight light);

}  // namespace stb
