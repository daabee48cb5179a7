// Image and port choice, verbose diagnostics and what a Ctrl-C does to a job; how the interrupt
// arrives is the platform's (interrupt_watch_<platform>.cpp).
#include "cli/job_session.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/console_prompt.h"
#include "cli/exit_codes.h"
#include "common/printable_text.h"
#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "link/port_list.h"

namespace stb::cli {
namespace {

// The list item whose text is type; the first item, as the wizard chooses, when none is given.
bool ChooseType(const std::string& type, ImageChoice& setup) {
    if (type.empty()) {
        setup.typeIndex = 0;
        return true;
    }
    // The match is exact, upper and lower case included, and the first of two items with the same
    // text is taken.
    for (std::size_t k = 0; k < setup.upgradeTypes.size(); ++k) {
        // A name is also found as it was shown, in case it holds bytes that cannot be typed.
        const std::string& text = setup.upgradeTypes[k].text;
        if (text == type || PrintableText(text) == type) {
            setup.typeIndex = static_cast<std::int32_t>(k);
            return true;
        }
    }
    std::cerr << "stbflash: the image has no Upgrade Type \"" << PrintableText(type)
              << "\"; it offers:";
    for (const UpgradeTypeItem& item : setup.upgradeTypes) {
        std::cerr << " \"" << PrintableText(item.text) << "\"";
    }
    std::cerr << "\n";
    return false;
}

}  // namespace

// The order matters: AcceptImage fills the list that ChooseType searches, and ChooseWhatToWrite
// gets the setup with the chosen index in it. A type the image does not offer is a usage error; a
// refusal by either of the other two steps is EXIT_REJECTED.
int ChooseImage(const std::string& imagePath, const std::string& type, JobState& state,
                UserPrompt& prompt) {
    ImageChoice& setup = state.choices.image;
    ImageInspection seen;
    if (!AcceptImage(imagePath, setup, state.chunkTable, prompt, &seen)) {
        PrintRejectionReason(seen);
        return EXIT_REJECTED;
    }
    if (!ChooseType(type, setup)) {
        return EXIT_USAGE;
    }
    if (!ChooseWhatToWrite(setup, state.chunkTable, state.writeBootLoader, prompt)) {
        return EXIT_REJECTED;
    }
    return EXIT_OK;
}

// Follows CLI11's rule for validators, where an empty string accepts the value and any other text
// is the error, so check() can take it as it is. An empty name and one of blanks alone both give
// npos.
std::string PortNameProblem(const std::string& port) {
    // Left to the port choice, an empty name would open the first serial port.
    return port.find_first_not_of(" \t\r\n") == std::string::npos
               ? std::string("the port must not be empty")
               : std::string();
}

void AddPortOption(CLI::App& command, std::string& port) {
    command
        .add_option("--port", port,
                    "Serial device, or a port number as `stbflash ports` lists them (a file of "
                    "that name wins)")
        ->required()
        ->check(PortNameProblem, "PORT");
}

std::string ChoosePort(const std::string& port, JobChoices& page) {
    std::error_code ec;
    // One or two digits make a number, so "12" is one and "123" is a device path; the limit also
    // keeps std::stoi in range. With the error code, exists() does not throw: if the lookup fails
    // it gives false and the digits still count as a number.
    const bool number = !port.empty() && port.size() <= 2 &&
                        port.find_first_not_of("0123456789") == std::string::npos &&
                        !std::filesystem::exists(port, ec);
    if (!number) {
        // A path sets only the device; portIndex keeps the value it had.
        page.portDevice = port;
        return port;
    }
    const int portNumber = std::stoi(port);
    // The list is numbered from 1 and the index from 0, so port 3 has index 2.
    page.portIndex = portNumber - 1;
    page.portDevice = DeviceForPortNumber(portNumber);
    const std::string said = "port " + port + " of `stbflash ports`";
    // An empty device is only mentioned here; RefuseUnlistedPort turns it into the refusal.
    return page.portDevice.empty() ? said + " (none is listed there)"
                                   : said + ": " + page.portDevice;
}

std::optional<JobSummary> RefuseUnlistedPort(const std::string& port, const JobChoices& page) {
    if (!page.portDevice.empty()) {
        return std::nullopt;
    }
    // Asked for again just to give the reason its count, as in "it lists 1 port".
    const std::size_t listed = ListPorts().size();
    return JobSummary{
        EXIT_REJECTED, "there is no port " + port + " in `stbflash ports`",
        listed == 0 ? "it lists none"
                    : "it lists " + std::to_string(listed) + (listed == 1 ? " port" : " ports"),
        "give a number that `stbflash ports` lists, or the device's path"};
}

LogSink VerboseLogSink() {
    return [](int, const std::string& text) {
        // fputs adds no line end, so the text must bring its own.
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    };
}

// The lambda keeps a reference, so the control must outlive the watch.
InterruptWatch::InterruptWatch(JobControl& control)
    : InterruptWatch([&control] { control.RequestCancel(); },
                     "Interrupted: the job stops at its next step.") {}

void InterruptWatch::OnInterrupt() {
    // Held through onInterrupt_ as well, so SetBurning cannot change the state between the test
    // and the cancel. The callback must therefore not call this watch's methods: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    if (burning_) {
        // The receiver is writing its flash; stopping now would leave it unbootable.
        std::fputs("\nA burn cannot be interrupted; it carries on to its end.\n", stderr);
    } else if (!interrupted_ && !notice_.empty()) {
        std::fprintf(stderr, "\n%s\n", notice_.c_str());
    }
    // Set during a burn too, so a later wait between jobs still ends. The callback skipped during
    // the burn is not made up for afterwards.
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
    // The condition is tested before sleeping, so an earlier interrupt returns true at once, and a
    // wake-up without one sleeps on. The wait gives up the mutex meanwhile, which lets OnInterrupt
    // in.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
}

}  // namespace stb::cli
