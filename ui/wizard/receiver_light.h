// The receiver's status light on a page's side picture.
#pragma once

namespace stb {

// The stage's own colour, or red after a failure.
enum class ReceiverLight { Stage, Failed };

}  // namespace stb
