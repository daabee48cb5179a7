// Control kinds of the templates mapped to Qt widgets.
#include "ui/qt/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/qt/drop_down_list.h"
#include "ui/qt/side_pictures.h"

namespace stb {
namespace {

// Turns a dialog template into child widgets of a page. BuildControls takes the template's
// controls in order and has MakeControl create, place and tag a widget for each, then links the
// focusable ones into a tab order. The page owns the widgets as their Qt parent; the returned map
// only points to them, by id.
constexpr int PROGRESS_MAXIMUM = 100;  // a new progress bar's range is 0..100

QWidget* MakeControl(QWidget& page, const ControlTemplate& control, const DialogUnits& units) {
    const QString text = QString::fromUtf8(control.text);
    // Only a first value: the drop-down and picture cases change the size before setGeometry uses
    // it.
    QRect area = units.ToPixels(control.position);
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::StaticText: {
            auto* label = new QLabel(text, &page);
            // Keeps Qt from guessing at rich text, so a "<" in a template's text is shown as it
            // stands.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::Edit:
            widget = new QLineEdit(&page);
            break;
        case ControlKind::PushButton:
            widget = new QPushButton(text, &page);
            // Buttons in a QDialog are auto-default otherwise, and Enter could press one of them.
            static_cast<QPushButton*>(widget)->setAutoDefault(false);
            break;
        case ControlKind::DropDownList: {
            auto* list = new DropDownList(&page);
            list->setEditable(false);
            // The template's height is that of the dropped list; the closed box is one line.
            const int closedHeight = list->sizeHint().height();
            const int itemHeight = list->fontMetrics().height();
            // With a template height of 100, a closed box of 24 and lines of 16 pixels, 76 / 16
            // gives 4 rows. A template no taller than the closed box still gets one row.
            list->setMaxVisibleItems(std::max(1, (area.height() - closedHeight) / itemHeight));
            area.setHeight(closedHeight);
            widget = list;
            break;
        }
        case ControlKind::Picture: {
            auto* picture = new QLabel(&page);
            const QPixmap bitmap = SidePicture(control.picture);
            picture->setPixmap(bitmap);
            // A bitmap control takes the bitmap's size, whatever the template says.
            area.setSize(bitmap.size());
            // Marks this label as a picture: BurnPage's event filter looks for the property to
            // tell it from static texts, which are QLabels too.
            picture->setProperty(PICTURE_RESOURCE_PROPERTY, control.picture);
            widget = picture;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, &page);
            break;
        case ControlKind::RadioButton:
            widget = new QRadioButton(text, &page);
            break;
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, &page);
            break;
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&page);
            bar->setRange(0, PROGRESS_MAXIMUM);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
    }
    // Shared by the kinds above, so a new kind needs a case that sets widget before this point.
    widget->setGeometry(area);
    widget->setProperty(CONTROL_ID_PROPERTY, control.id);
    widget->setVisible(control.visible);
    return widget;
}

}  // namespace

std::map<int, QWidget*> BuildControls(QWidget& page, const DialogTemplate& dialogTemplate,
                                      const DialogUnits& units) {
    std::map<int, QWidget*> controls;
    QWidget* previous = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(page, control, units);
        // Controls without an id are still on the page but cannot be looked up. If an id occurs
        // twice, the map keeps the later widget.
        if (control.id != IDC_NONE) {
            controls[control.id] = widget;
        }
        // Links only widgets that take focus: for an edit, a label and a button, the label is
        // skipped and Tab goes from the edit to the button.
        if (previous != nullptr && widget->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, widget);
        }
        if (widget->focusPolicy() != Qt::NoFocus) {
            previous = widget;
        }
    }
    return controls;
}

}  // namespace stb
