// The burn page's long waits without a frozen window: a held sequence runs its waits and its
// off-thread steps while the event loop goes on painting, and every click, key and window close
// given meanwhile is thrown away, so that none of them acts on the page being left or on the
// page that follows.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace stb {

// Discards input to every window of the application while any hold is alive.
class InputHold {
  public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// True while an InputHold is alive.
bool InputHeld();

// Steps run one after the other under an InputHold; the sequence deletes itself at the end.
// Deleting it early (with its parent) ends the hold and waits for a step running off-thread.
class HeldSequence : public QObject {
  public:
    explicit HeldSequence(QObject& parent);
    ~HeldSequence() override;

    HeldSequence& Wait(std::uint32_t durationMs);
    // Runs work on a thread of its own; the next step follows once it has returned.
    HeldSequence& OffThread(std::function<void()> work);
    // Runs on the user-interface thread once the input hold has ended.
    HeldSequence& Finally(std::function<void()> work);
    void Start();

  private:
    struct Step {
        std::uint32_t waitMs = 0;
        std::function<void()> offThread;
    };
    void RunNext();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::function<void()> finally_;
    std::unique_ptr<InputHold> hold_;
    QTimer timer_;
    std::thread worker_;
};

}  // namespace stb
