// What a Ctrl-C does to a job, on whichever thread the platform delivers it.
#include "cli/interrupt_watch.h"

#include <chrono>
#include <cstdio>

namespace stb::cli {

InterruptWatch::InterruptWatch(JobControl& control)
    : InterruptWatch([&control] { control.RequestCancel(); },
                     "Interrupted: the job stops at its next step.") {}

void InterruptWatch::OnInterrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (burning_) {
        // The receiver is writing its flash; stopping now would leave it unbootable.
        std::fputs("\nA burn cannot be interrupted; it carries on to its end.\n", stderr);
    } else if (!interrupted_ && !notice_.empty()) {
        std::fprintf(stderr, "\n%s\n", notice_.c_str());
    }
    interrupted_ = true;
    if (!burning_) {
        onInterrupt_();
    }
    changed_.notify_all();
}

bool InterruptWatch::interrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

void InterruptWatch::SetBurning(bool burning) {
    std::lock_guard<std::mutex> lock(mutex_);
    burning_ = burning;
}

bool InterruptWatch::WaitInterruptible(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
}

}  // namespace stb::cli
