// The worker-to-window hand-over of one job.
#include "ui/wizard/ui_relay.h"

namespace stb {

// Run wraps an effect in a Pending, posts it and sleeps until Execute marks it done or Stop comes
// before it began. The mutex guards the Pending flags and stopped_ together, so an effect has
// either begun or been dropped.
struct UiRelay::Pending {
    std::function<void()> effect;
    bool started = false;
    bool done = false;
};

std::shared_ptr<UiRelay> UiRelay::Create(WizardFace& face) {
    return std::shared_ptr<UiRelay>(new UiRelay(face));
}

bool UiRelay::Run(const std::function<void()>& effect) {
    if (stopped()) {
        return false;
    }
    // On the window thread the effect runs directly; waiting there for a posted effect would block
    // the thread that has to run it.
    if (std::this_thread::get_id() == windowThread_) {
        effect();
        return true;
    }
    auto pending = std::make_shared<Pending>();
    pending->effect = effect;
    face_.Post([self = shared_from_this(), pending] { self->Execute(pending); });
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
        pending->started = true;
    }
    // Runs without the lock, so the effect may itself call stopped or Stop.
    pending->effect();
    std::lock_guard lock(mutex_);
    pending->done = true;
    changed_.notify_all();
}

void UiRelay::Post(std::function<void()> effect) {
    if (stopped()) {
        return;
    }
    face_.Post([self = shared_from_this(), effect = std::move(effect)] {
        // Checked again, as the relay may have stopped while the effect was queued.
        if (!self->stopped()) {
            effect();
        }
    });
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
