// Dialog units: the font-relative coordinates the page templates are written in, converted to
// pixels as dialog units are defined: from the dialog font's average character width (a quarter
// of it per unit) and its height (an eighth).
#pragma once

#include <QFont>
#include <QRect>

#include "ui/wizard/du_rect.h"

namespace stb {

class DialogUnits {
  public:
    // Base units from the font: the average width of the 52 Latin letters (rounded) and the
    // font's height.
    static DialogUnits ForFont(const QFont& font);
    DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

    int X(int du) const;  // du * baseWidth / 4, rounded
    int Y(int du) const;  // du * baseHeight / 8, rounded
    QRect ToPixels(const DuRect& rect) const;
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

  private:
    int baseWidth_;
    int baseHeight_;
};

// The templates' font, "MS Sans Serif" at 10 points, or the system's nearest sans-serif face.
QFont DialogFont();

}  // namespace stb
