// What the job subcommands share around one job: the image and type choice, the port option and
// choice, the diagnostic lines of --verbose, and Ctrl-C (or a hang-up or SIGTERM), which cancels
// the running transfer or dump through the job's cancel check and ends a wait between jobs.
#pragma once

#include <CLI/CLI.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/job_summary.h"
#include "common/diagnostic_log.h"
#include "common/user_prompt.h"
#include "job/job_control.h"
#include "job/job_state.h"

namespace stb::cli {

// Accepts the image as the wizard does and takes the Upgrade Type item whose text is type (the
// first item when type is empty). EXIT_OK, or the exit code of the refusal.
int ChooseImage(const std::string& imagePath, const std::string& type, JobState& state,
                UserPrompt& prompt);

// Why a port as given cannot be taken, or empty when it can: a blank name, which the port choice
// would take for the first serial port. The rule of every --port, a station's bays' as well.
std::string PortNameProblem(const std::string& port);

// The required --port option of upgrade, dump and verify; a port that PortNameProblem refuses is
// a usage error.
void AddPortOption(CLI::App& command, std::string& port);

// A number n stands for port n of the port list (as `stbflash ports` numbers them) unless a file
// of that name exists; anything else for a device path. The port list's device is taken at once,
// so the job opens the port the person was told of. Returns that telling: "port 3 of `stbflash
// ports`: /dev/ttyUSB0", or the device path itself.
std::string ChoosePort(const std::string& port, JobChoices& page);

// After ChoosePort: the refusal of a port number at which the port list has nothing, so that
// there is nothing to open; none when the port names a device.
std::optional<JobSummary> RefuseUnlistedPort(const std::string& port, const JobChoices& page);

// The --type option's help, as upgrade and station take it.
inline constexpr const char* UPGRADE_TYPE_HELP =
    "Upgrade Type: \"allcode\", \"allcode + bootloader\" or a chunk's name (default: the first "
    "item)";

// A log sink that prints the command layer's diagnostic lines on stderr.
LogSink VerboseLogSink();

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
