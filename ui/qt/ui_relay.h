// Carries one job's effects from its worker thread to the user-interface thread: each effect
// runs there and has taken effect before the worker goes on; posts are queued. Once stopped (the
// wizard closes, or the next job begins) nothing more of this job reaches a window and every
// waiting worker call returns at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace stb {

class UiRelay : public std::enable_shared_from_this<UiRelay> {
  public:
    // Effects run on the thread of uiObject, and not at all once it is gone.
    static std::shared_ptr<UiRelay> Create(QObject& uiObject);

    // Runs effect on the user-interface thread and waits for it; false when it did not run
    // because the relay stopped first.
    bool Run(const std::function<void()>& effect);
    // Queues effect for the user-interface thread; it is dropped if the relay stops first.
    void Post(std::function<void()> effect);
    // User-interface thread only.
    void Stop();
    bool stopped() const;

  private:
    explicit UiRelay(QObject& uiObject) : target_(&uiObject) {}
    struct Pending;
    void Execute(const std::shared_ptr<Pending>& pending);

    QPointer<QObject> target_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace stb
