// Side pictures into DIB sections.
#include "ui/win32/side_picture_bitmap_win32.h"

#include <algorithm>

#include "ui/wizard/side_picture_pixels.h"

namespace stb {

HBITMAP SidePictureBitmap(int resource, ReceiverLight light) {
    const SidePicturePixels pixels = DrawSidePicturePixels(resource, light);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = SidePicturePixels::WIDTH;
    info.bmiHeader.biHeight = -SidePicturePixels::HEIGHT;  // negative: rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        // A 32-bit DIB's pixel is 0x00RRGGBB in memory order B, G, R, unused: the pixels' own.
        std::copy(pixels.rgb.begin(), pixels.rgb.end(), static_cast<std::uint32_t*>(bits));
    }
    return bitmap;
}

}  // namespace stb
