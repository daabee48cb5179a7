// The pages' side pictures (bitmap resources 131, 130 and 129), the project's own artwork drawn
// in code: a receiver and its cable, the data going down the line, and the flash being burnt.
#pragma once

#include <QPixmap>

#include "ui/wizard/receiver_light.h"

namespace stb {

inline constexpr int SIDE_PICTURE_WIDTH = 161;
inline constexpr int SIDE_PICTURE_HEIGHT = 313;

// The picture of one of the three resources; a blank picture of the same size for any other.
QPixmap SidePicture(int resource, ReceiverLight light = ReceiverLight::Stage);

}  // namespace stb
