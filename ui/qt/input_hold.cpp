// An application-wide event filter that swallows input while a held sequence runs.
#include "ui/qt/input_hold.h"

#include <QCoreApplication>
#include <QEvent>

namespace stb {
namespace {

// Counts the live holds and keeps one application-wide event filter installed while the count is
// above zero. The first InputHold installs it and the last one destroyed removes it, so holds may
// nest or overlap. Event types that IsInput does not list, such as paint and timer events, pass
// through.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

class InputDiscarder : public QObject {
  public:
    // Returning true stops the event before its receiver sees it.
    bool eventFilter(QObject*, QEvent* event) override { return IsInput(event->type()); }
};

InputDiscarder& Discarder() {
    static InputDiscarder instance;
    return instance;
}

int g_holdDepth = 0;

}  // namespace

InputHold::InputHold() {
    if (g_holdDepth++ == 0) {
        // The application object must exist before the first hold, since instance() is null until
        // then.
        QCoreApplication::instance()->installEventFilter(&Discarder());
    }
}

InputHold::~InputHold() {
    if (--g_holdDepth == 0) {
        QCoreApplication::instance()->removeEventFilter(&Discarder());
    }
}

bool InputHeld() {
    return g_holdDepth > 0;
}

}  // namespace stb
