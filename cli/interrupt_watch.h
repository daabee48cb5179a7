// Ctrl-C (or a hang-up or SIGTERM) for the job subcommands and the station: it cancels the
// running transfer or dump through the job's cancel check, leaves a burn alone and ends a wait
// between jobs. How the interrupt arrives is the platform's (interrupt_watch_<platform>.cpp).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "job/job_control.h"

namespace stb::cli {

// Watches for Ctrl-C (and a request to end, or a hang-up) while it lives: on POSIX SIGINT,
// SIGTERM and SIGHUP on a thread of its own, so construct it before any other thread; on Windows
// the console's control handler.
class InterruptWatch {
  public:
    // Ctrl-C cancels the control's running transfer or dump.
    explicit InterruptWatch(JobControl& control);
    // Ctrl-C calls onInterrupt (where the platform delivers it) after printing notice; with an
    // empty notice onInterrupt says what it does.
    InterruptWatch(std::function<void()> onInterrupt, std::string notice);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const;
    // While a burn runs, Ctrl-C is answered with a notice that it carries on; nothing else.
    void SetBurning(bool burning);
    // Sleeps ms or until interrupted; true when interrupted.
    bool WaitInterruptible(std::uint32_t ms);

    struct Platform;  // how the platform delivers the interrupt

  private:
    friend struct Platform;
    // What every interrupt does, on whichever thread the platform delivers it.
    void OnInterrupt();

    std::function<void()> onInterrupt_;
    std::string notice_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool interrupted_ = false;
    bool burning_ = false;
    std::unique_ptr<Platform> platform_;
};

}  // namespace stb::cli
