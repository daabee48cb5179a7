// Dialog units from the dialog font.
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>

namespace stb {
namespace {

// Turns a font into two base sizes in pixels and scales dialog units by them: ForFont measures the
// font, X and Y do the rounded scaling, and ToPixels applies them to each field of a rectangle.
constexpr int HORIZONTAL_UNITS_PER_BASE = 4;
constexpr int VERTICAL_UNITS_PER_BASE = 8;
constexpr int DIALOG_FONT_POINTS = 10;
constexpr const char* AVERAGE_WIDTH_SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int AVERAGE_WIDTH_SAMPLE_LETTERS = 52;

// Adding half the denominator first rounds halves up for values of zero or more: 7 units at base
// width 6 give (42 + 2) / 4 = 11.
int MulDivRounded(int value, int numerator, int denominator) {
    return (value * numerator + denominator / 2) / denominator;
}

}  // namespace

DialogUnits DialogUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(AVERAGE_WIDTH_SAMPLE));
    // Half-letter rounding, as the platform rounds its average character width.
    const int averageWidth = (sampleWidth / (AVERAGE_WIDTH_SAMPLE_LETTERS / 2) + 1) / 2;
    return DialogUnits(averageWidth, metrics.height());
}

int DialogUnits::X(int du) const {
    return MulDivRounded(du, baseWidth_, HORIZONTAL_UNITS_PER_BASE);
}

int DialogUnits::Y(int du) const {
    return MulDivRounded(du, baseHeight_, VERTICAL_UNITS_PER_BASE);
}

QRect DialogUnits::ToPixels(const DuRect& rect) const {
    // Position and size are rounded apart, so edges can differ by a pixel: at base width 6, X(1) +
    // X(1) is 4 but X(2) is 3.
    return QRect(X(rect.x), Y(rect.y), X(rect.width), Y(rect.height));
}

QFont DialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(DIALOG_FONT_POINTS);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace stb
