// The Qt face's input hold: while one is alive, every click, key and window close given to any
// window of the application is thrown away, while the windows go on painting (the burn page's
// held sequences, ui/wizard/held_sequence.h).
#pragma once

namespace stb {

// Discards input to every window of the application while any hold is alive.
class InputHold {
  public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// True while an InputHold is alive.
bool InputHeld();

}  // namespace stb
