// Message boxes on Qt.
#include "ui/qt/message_boxes.h"

#include <QMessageBox>

namespace stb {
namespace {

QMessageBox::Icon IconFor(const Message& message) {
    switch (message.icon) {
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return message.owner == MessageOwner::Application ? QMessageBox::Warning : QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(QWidget* owner, const Message& message, const char* applicationTitle) {
    const QString caption = message.owner == MessageOwner::Application
                                ? QString::fromLatin1(applicationTitle)
                                : QString::fromStdString(message.caption);
    QMessageBox box(IconFor(message), caption, QString::fromStdString(message.text),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // The fixed text is what one sees first; the reason waits behind "Show Details...".
    if (!message.details.empty()) {
        box.setDetailedText(QString::fromStdString(message.details));
    }
    box.exec();
}

bool AskYesNoBox(QWidget* owner, const std::string& text, const char* applicationTitle) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(applicationTitle),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace stb
