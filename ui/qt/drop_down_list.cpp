// Opening and painting of the drop-down lists.
#include "ui/qt/drop_down_list.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace stb {

QString DropDownList::closedText() const {
    const QVariant closed = currentData(CLOSED_TEXT_ROLE);
    return closed.isValid() ? closed.toString() : currentText();
}

void DropDownList::showPopup() {
    if (opening_) {
        opening_();
    }
    QComboBox::showPopup();
}

void DropDownList::paintEvent(QPaintEvent*) {
    // QComboBox's own painting with the closed text in place of the item's.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = closedText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace stb
