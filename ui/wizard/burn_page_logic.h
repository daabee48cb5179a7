// The burn page (template 109): its activation releases the waiting upgrade worker into the
// burn; after a good burn it reboots the receiver and, after a wait whose time left the page
// shows, starts the next job; during that wait Finish and Cancel end the wizard and Next starts
// the next job at once. After a failed burn Back reboots the receiver and returns to the setup
// page, and Finish reboots it and closes the wizard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "job/job_runner.h"
#include "ui/wizard/held_sequence.h"
#include "ui/wizard/page_logic.h"

namespace stb {

class WizardLogic;

// After Back's reboot, the wait before the setup page shows, in ms (the waits after a good
// burn are the jobs' own, in job/job_runner.h).
inline constexpr std::uint32_t BACK_WAIT_MS = 8000;

// The burn page's status line during the wait for the next job: the receiver on the bench is
// the one just upgraded, and the next upgrade starts on whatever receiver is there then.
std::string NextJobCountdownText(std::uint32_t secondsLeft);

class BurnPageLogic : public PageLogic {
  public:
    explicit BurnPageLogic(WizardLogic& wizard);
    // Its timers go with it.
    ~BurnPageLogic() override;
    BurnPageLogic(const BurnPageLogic&) = delete;
    BurnPageLogic& operator=(const BurnPageLogic&) = delete;

    void OnSetActive() override;
    // Reboots the receiver, waits and shows the setup page; the page itself moves on.
    int OnWizardBack() override;
    // During the wait for the next job: starts it now.
    int OnWizardNext() override;
    // Reboots the receiver, then the wizard closes; during the wait for the next job (the
    // receiver rebooted already) it closes at once.
    bool OnWizardFinish() override;
    void OnCancel() override;
    // The upgrade worker's burn is done: reboot, wait and start the next job.
    void OnBurnDone();
    // Shows or hides the failure text; the side picture's receiver light is red while it shows.
    void ShowFailure(bool shown);

  private:
    // The reboot runs off the window thread (a packet reboot may take several seconds of
    // tries); the window keeps painting and input is discarded until the sequence ends.
    HeldSequence& RebootSequence();
    // The reboot and close of the last job's session.
    std::function<void()> RebootReceiver() const;
    // After a good burn's reboot: the wait for the next job, its time left on the status line.
    void WaitForTheNextJob();
    void ShowTimeLeft();
    void EndTheWait();
    void StartTheNextJob();

    WizardLogic& wizard_;
    std::unique_ptr<HeldSequence> sequence_;
    // While the wait for the next job runs: its end and the status line's next update.
    std::optional<TimerId> nextJobTimer_;
    std::optional<TimerId> countdownTimer_;
    std::uint32_t waitStartedAt_ = 0;  // TickCount()
};

}  // namespace stb
