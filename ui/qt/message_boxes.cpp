// Message boxes on Qt.
#include "ui/qt/message_boxes.h"

#include <QMessageBox>
#include <memory>

namespace stb {
namespace {

// Turns a BoxRequest into a QMessageBox and shows it in one of two ways. NewBox does the shared
// setup. ShowBox then blocks in exec and maps the button to an answer, while ShowBoxBeside returns
// at once and reports none.
QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox* NewBox(QWidget* owner, const BoxRequest& box) {
    const bool yesNo = box.buttons == BoxButtons::YesNo;
    auto* shown = new QMessageBox(
        IconOf(box.icon), QString::fromStdString(box.caption), QString::fromStdString(box.text),
        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    // Qt's default format would render a message that looks like markup as rich text; this shows
    // it letter for letter.
    shown->setTextFormat(Qt::PlainText);
    if (yesNo) {
        shown->setDefaultButton(QMessageBox::Yes);
    }
    // The fixed text is what one sees first; the reason waits behind "Show Details...".
    if (!box.details.empty()) {
        shown->setDetailedText(QString::fromStdString(box.details));
    }
    return shown;
}

}  // namespace

BoxAnswer ShowBox(QWidget* owner, const BoxRequest& box) {
    const std::unique_ptr<QMessageBox> shown(NewBox(owner, box));
    const int answer = shown->exec();
    if (box.buttons == BoxButtons::Ok) {
        return BoxAnswer::Ok;
    }
    // Anything other than Yes counts as No.
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void ShowBoxBeside(QWidget* owner, const BoxRequest& box) {
    QMessageBox* shown = NewBox(owner, box);
    // No pointer to the box is kept after this returns, so it has to delete itself when closed.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setModal(false);
    shown->show();
}

}  // namespace stb
