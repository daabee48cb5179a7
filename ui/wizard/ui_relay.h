// Carries one job's effects from its worker thread to the window thread over the face's Post:
// each effect runs there and has taken effect before the worker goes on; posts are queued. Once
// stopped (the wizard closes, or the next job begins) nothing more of this job reaches a window
// and every waiting worker call returns at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/wizard/wizard_face.h"

namespace stb {

class UiRelay : public std::enable_shared_from_this<UiRelay> {
  public:
    // On the window thread; face must outlive every worker that uses the relay.
    static std::shared_ptr<UiRelay> Create(WizardFace& face);

    // Runs effect on the window thread and waits for it; false when it did not run because the
    // relay stopped first.
    bool Run(const std::function<void()>& effect);
    // Queues effect for the window thread; it is dropped if the relay stops first.
    void Post(std::function<void()> effect);
    // Window thread only.
    void Stop();
    bool stopped() const;

  private:
    explicit UiRelay(WizardFace& face) : face_(face), windowThread_(std::this_thread::get_id()) {}
    struct Pending;
    void Execute(const std::shared_ptr<Pending>& pending);

    WizardFace& face_;
    std::thread::id windowThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace stb
