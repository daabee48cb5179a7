// The pages' side pictures (bitmap resources 131, 130 and 129) as pixels, drawn by our own small
// raster so that every face shows the same artwork: a receiver and its cable, the data going
// down the line, and the flash being burnt.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/wizard/receiver_light.h"

namespace stb {

// Rows from the top, each pixel 0x00RRGGBB.
struct SidePicturePixels {
    static constexpr int WIDTH = 161;
    static constexpr int HEIGHT = 313;
    std::vector<std::uint32_t> rgb;

    std::uint32_t At(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)];
    }
};

// The picture of one of the three resources; a white picture of the same size for any other.
SidePicturePixels DrawSidePicturePixels(int resource, ReceiverLight light);

}  // namespace stb
