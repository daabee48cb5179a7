// The side pictures as Qt pixmaps: the toolkit-free artwork's pixels, so that every face shows
// the same pictures.
#include "ui/qt/side_pictures.h"

#include <QImage>

#include "ui/wizard/side_picture_pixels.h"

namespace stb {

static_assert(SIDE_PICTURE_WIDTH == SidePicturePixels::WIDTH &&
              SIDE_PICTURE_HEIGHT == SidePicturePixels::HEIGHT);

QPixmap SidePicture(int resource, ReceiverLight light) {
    const SidePicturePixels pixels = DrawSidePicturePixels(resource, light);
    QImage image(SIDE_PICTURE_WIDTH, SIDE_PICTURE_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < SIDE_PICTURE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < SIDE_PICTURE_WIDTH; ++x) {
            row[x] = qRgb(static_cast<int>(pixels.At(x, y) >> 16 & 0xFF),
                          static_cast<int>(pixels.At(x, y) >> 8 & 0xFF),
                          static_cast<int>(pixels.At(x, y) & 0xFF));
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace stb
