// A held sequence's steps over the face's timers and posts.
#include "ui/wizard/held_sequence.h"

#include <system_error>

namespace stb {

HeldSequence::~HeldSequence() {
    alive_.reset();
    if (timer_) {
        face_.CancelTimer(*timer_);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    EndHold();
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
    face_.BeginInputHold();
    held_ = true;
    RunNext();
}

void HeldSequence::EndHold() {
    if (held_) {
        held_ = false;
        face_.EndInputHold();
    }
}

void HeldSequence::RunNext() {
    timer_.reset();
    if (worker_.joinable()) {
        worker_.join();
    }
    const std::weak_ptr<bool> alive = alive_;
    const auto next = [this, alive] {
        if (alive.lock()) {
            RunNext();
        }
    };
    if (next_ == steps_.size()) {
        EndHold();
        // Last: the closure may end this sequence's owner, and with it the sequence.
        if (auto work = std::move(finally_)) {
            work();
        }
        return;
    }
    Step& step = steps_[next_++];
    if (!step.offThread) {
        timer_ = face_.StartTimer(step.waitMs, next);
        return;
    }
    try {
        worker_ = std::thread([this, work = step.offThread, next] {
            work();
            face_.Post(next);
        });
    } catch (const std::system_error&) {
        step.offThread();  // no thread to spare: the step runs here and the window waits
        timer_ = face_.StartTimer(0, next);
    }
}

}  // namespace stb
