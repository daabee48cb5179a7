// The burn page's handlers.
#include "ui/wizard/burn_page_logic.h"

#include "common/clock.h"
#include "protocol/stb_commands.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// Activation clears the page and lets the burn begin; the rest of the code runs what follows it in
// two forms. Reboots and pauses go into a HeldSequence, which discards input until its last
// closure runs. The wait for the next job uses plain face timers instead, so the buttons stay
// usable. An engaged nextJobTimer_ is the sign that this wait is on: Next and Finish branch on it,
// and EndTheWait clears it.
constexpr std::uint32_t MS_PER_SECOND = 1000;

}  // namespace

std::string NextJobCountdownText(std::uint32_t secondsLeft) {
    return "Swap the receiver \xE2\x80\x94 next one in " + std::to_string(secondsLeft) +
           " s; Finish ends";
}

BurnPageLogic::BurnPageLogic(WizardLogic& wizard)
    : PageLogic(wizard.face(), WizardPage::Burn), wizard_(wizard) {}

BurnPageLogic::~BurnPageLogic() {
    // Both timer closures capture this page, so neither may fire once it is gone.
    EndTheWait();
}

void BurnPageLogic::ShowFailure(bool shown) {
    ShowControl(IDC_BURN_FAILED, shown);
    face().SetPicture(page(), IDB_BURN_PICTURE,
                      shown ? ReceiverLight::Failed : ReceiverLight::Stage);
}

void BurnPageLogic::OnSetActive() {
    for (const WizardButton button :
         {WizardButton::Back, WizardButton::Next, WizardButton::Finish, WizardButton::Cancel}) {
        face().EnableButton(button, false);
    }
    ShowControl(IDC_BURN_SUCCESS, false);
    ShowControl(IDC_BURN_NOTICE, true);
    ShowFailure(false);
    ShowControl(IDC_READ_BACK_NOTICE, false);
    ShowControl(IDC_SUCCESS_BASIS, false);
    ShowControl(IDC_BURN_STATUS, false);
    ShowControl(IDC_FAILURE_REASON, false);
    SetControlText(IDC_FAILURE_REASON, "");
    wizard_.control().ReleaseBurn();
    PageLogic::OnSetActive();
}

HeldSequence& BurnPageLogic::RebootSequence() {
    // Replacing an earlier sequence destroys it, which joins its worker and ends its hold. The new
    // one is not started here: the caller adds its steps and calls Start().
    sequence_ = std::make_unique<HeldSequence>(face());
    return sequence_->OffThread(RebootReceiver());
}

std::function<void()> BurnPageLogic::RebootReceiver() const {
    // The session stays alive for the reboot even if the next job replaces it meanwhile.
    return [session = wizard_.session()] {
        if (session) {
            CloseLink(*session);
        }
    };
}

void BurnPageLogic::OnBurnDone() {
    sequence_ = std::make_unique<HeldSequence>(face());
    sequence_->Wait(REBOOT_PAUSE_MS)
        .OffThread(RebootReceiver())
        .Finally([this] { WaitForTheNextJob(); })
        .Start();
}

void BurnPageLogic::WaitForTheNextJob() {
    waitStartedAt_ = TickCount();
    nextJobTimer_ = face().StartTimer(NEXT_JOB_WAIT_MS, [this] {
        // This timer has fired, so its id is dropped first and EndTheWait cancels only the
        // countdown.
        nextJobTimer_.reset();
        StartTheNextJob();
    });
    // The success text says Finish ends the wizard; Cancel, Escape and the close do too.
    face().EnableButton(WizardButton::Cancel, true);
    ShowControl(IDC_BURN_STATUS, true);
    ShowTimeLeft();
}

void BurnPageLogic::ShowTimeLeft() {
    const std::uint32_t elapsed = TicksSince(waitStartedAt_);
    // Clamped because the values are unsigned: a late tick would otherwise wrap to a huge time
    // left.
    const std::uint32_t left = elapsed < NEXT_JOB_WAIT_MS ? NEXT_JOB_WAIT_MS - elapsed : 0;
    // Whole seconds, rounded up: the line never reads 0 while the wait goes on.
    SetControlText(IDC_BURN_STATUS,
                   NextJobCountdownText((left + MS_PER_SECOND - 1) / MS_PER_SECOND));
    // With 4300 ms left the line reads 5 and the next update comes after 300 ms; at 4000 it reads
    // 4 and the following one takes a full 1000 ms.
    const std::uint32_t toNextSecond = left % MS_PER_SECOND;
    countdownTimer_ = face().StartTimer(toNextSecond == 0 ? MS_PER_SECOND : toNextSecond, [this] {
        countdownTimer_.reset();
        ShowTimeLeft();
    });
}

void BurnPageLogic::EndTheWait() {
    for (std::optional<TimerId>* timer : {&nextJobTimer_, &countdownTimer_}) {
        if (*timer) {
            face().CancelTimer(**timer);
            timer->reset();
        }
    }
}

void BurnPageLogic::StartTheNextJob() {
    EndTheWait();
    face().SetActivePage(WizardPage::Transfer);
}

int BurnPageLogic::OnWizardNext() {
    if (nextJobTimer_) {
        StartTheNextJob();
    }
    return PAGE_STAY;
}

void BurnPageLogic::OnCancel() {
    EndTheWait();
}

int BurnPageLogic::OnWizardBack() {
    RebootSequence()
        .Wait(BACK_WAIT_MS)
        .Finally([this] { face().SetActivePage(WizardPage::Setup); })
        .Start();
    // Back leads to the setup page, not to the transfer page before this one.
    return PAGE_STAY;
}

bool BurnPageLogic::OnWizardFinish() {
    if (nextJobTimer_) {
        EndTheWait();
        return true;
    }
    RebootSequence().Finally([this] { face().EndWizard(true); }).Start();
    return false;
}

}  // namespace stb
