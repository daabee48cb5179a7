// What the upgrade and dump subcommands share around one job: the port choice, the diagnostic
// lines of --verbose, and Ctrl-C, which cancels the running transfer or dump through the job's
// cancel check and ends a wait between jobs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/diagnostic_log.h"
#include "job/job_control.h"
#include "job/job_state.h"

namespace stb::cli {

// A number n stands for port n of the port list (as `stbflash ports` numbers them), anything
// else for a device path.
void ChoosePort(const std::string& port, SetupChoices& page);

// A log sink that prints the command layer's diagnostic lines on stderr.
LogSink VerboseLogSink();

// Watches for SIGINT and SIGTERM on a thread of its own while it lives. Construct it before any
// other thread, so that the signals reach this one.
class InterruptWatch {
  public:
    explicit InterruptWatch(JobControl& control);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const;
    // While a burn runs, Ctrl-C is answered with a notice that it carries on; nothing else.
    void SetBurning(bool burning);
    // Sleeps ms or until interrupted; true when interrupted.
    bool WaitInterruptible(std::uint32_t ms);

  private:
    void Watch();

    JobControl& control_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool interrupted_ = false;
    bool burning_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace stb::cli
