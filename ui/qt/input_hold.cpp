// An application-wide event filter that swallows input while a held sequence runs.
#include "ui/qt/input_hold.h"

#include <QCoreApplication>
#include <QEvent>
#include <system_error>

namespace stb {
namespace {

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

HeldSequence::HeldSequence(QObject& parent) : QObject(&parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &HeldSequence::RunNext);
}

HeldSequence::~HeldSequence() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

HeldSequence& HeldSequence::Wait(std::uint32_t durationMs) {
    steps_.push_back({durationMs, nullptr});
    return *this;
}

HeldSequence& HeldSequence::OffThread(std::function<void()> work) {
    steps_.push_back({0, std::move(work)});
    return *this;
}

HeldSequence& HeldSequence::Finally(std::function<void()> work) {
    finally_ = std::move(work);
    return *this;
}

void HeldSequence::Start() {
    hold_ = std::make_unique<InputHold>();
    RunNext();
}

void HeldSequence::RunNext() {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (next_ == steps_.size()) {
        hold_.reset();
        if (finally_) {
            finally_();
        }
        deleteLater();
        return;
    }
    Step& step = steps_[next_++];
    if (!step.offThread) {
        timer_.start(static_cast<int>(step.waitMs));
        return;
    }
    try {
        worker_ = std::thread([this, work = step.offThread] {
            work();
            QMetaObject::invokeMethod(this, &HeldSequence::RunNext, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        step.offThread();  // no thread to spare: the step runs here and the window waits
        timer_.start(0);
    }
}

}  // namespace stb
