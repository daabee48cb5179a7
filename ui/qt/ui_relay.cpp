// The worker-to-window hand-over of one job.
#include "ui/qt/ui_relay.h"

#include <QThread>

namespace stb {

// Hands a worker's closures to the window's thread. Run queues Execute with a shared Pending and
// sleeps on changed_ until the effect is done, or until Stop comes before it has begun. mutex_
// guards the flags but is released while the effect runs, so an effect may itself call Stop.
struct UiRelay::Pending {
    std::function<void()> effect;
    bool started = false;
    bool done = false;
};

std::shared_ptr<UiRelay> UiRelay::Create(QObject& uiObject) {
    return std::shared_ptr<UiRelay>(new UiRelay(uiObject));
}

bool UiRelay::Run(const std::function<void()>& effect) {
    QObject* target = target_.data();
    if (target == nullptr || stopped()) {
        return false;
    }
    // Waiting here on the target's own thread would block the very loop that has to run the
    // effect.
    if (QThread::currentThread() == target->thread()) {
        effect();
        return true;
    }
    auto pending = std::make_shared<Pending>();
    pending->effect = effect;
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        target, [self, pending] { self->Execute(pending); }, Qt::QueuedConnection);
    // An effect that has begun is waited for even after a stop: it may use the caller's data.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending->done || (stopped_ && !pending->started); });
    return pending->done;
}

void UiRelay::Execute(const std::shared_ptr<Pending>& pending) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        // Set under the same lock as the stopped_ check, so Run cannot give up on an effect that
        // is about to begin.
        pending->started = true;
    }
    pending->effect();
    std::lock_guard lock(mutex_);
    pending->done = true;
    changed_.notify_all();
}

void UiRelay::Post(std::function<void()> effect) {
    QObject* target = target_.data();
    if (target == nullptr || stopped()) {
        return;
    }
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        target,
        [self, effect = std::move(effect)] {
            // Asked again because the stop may come while the effect is still queued.
            if (!self->stopped()) {
                effect();
            }
        },
        Qt::QueuedConnection);
}

void UiRelay::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

bool UiRelay::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace stb
