// A rectangle in dialog units: the font-relative coordinates the page templates are written in.
// Each face turns them into pixels from its dialog font.
#pragma once

namespace stb {

struct DuRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace stb
