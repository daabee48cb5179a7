// The burn page's long waits without a frozen window: a held sequence runs its waits (on the
// face's timers) and its off-thread steps while the windows go on painting, under the face's
// input hold, so that no click, key or close given meanwhile acts on the page being left or on
// the page that follows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ui/wizard/wizard_face.h"

namespace stb {

// Steps run one after the other on the window thread, input held. Destroying the sequence
// early ends the hold, cancels its wait and waits for a step running off-thread.
class HeldSequence {
  public:
    explicit HeldSequence(WizardFace& face) : face_(face) {}
    ~HeldSequence();
    HeldSequence(const HeldSequence&) = delete;
    HeldSequence& operator=(const HeldSequence&) = delete;

    HeldSequence& Wait(std::uint32_t durationMs);
    // Runs work on a thread of its own; the next step follows once it has returned.
    HeldSequence& OffThread(std::function<void()> work);
    // Runs on the window thread once the input hold has ended.
    HeldSequence& Finally(std::function<void()> work);
    void Start();

  private:
    struct Step {
        std::uint32_t waitMs = 0;
        std::function<void()> offThread;
    };
    void RunNext();
    void EndHold();

    WizardFace& face_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::function<void()> finally_;
    bool held_ = false;
    std::optional<TimerId> timer_;
    std::thread worker_;
    // Closures posted or timed for this sequence act only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace stb
