// The burn page's handlers.
#include "ui/wizard/burn_page_logic.h"

#include "protocol/stb_commands.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

BurnPageLogic::BurnPageLogic(WizardLogic& wizard)
    : PageLogic(wizard.face(), WizardPage::Burn), wizard_(wizard) {}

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
    wizard_.control().ReleaseBurn();
    PageLogic::OnSetActive();
}

HeldSequence& BurnPageLogic::RebootSequence() {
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
        .Wait(NEXT_JOB_WAIT_MS)
        .Finally([this] { face().SetActivePage(WizardPage::Transfer); })
        .Start();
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
    RebootSequence().Finally([this] { face().EndWizard(true); }).Start();
    return false;
}

}  // namespace stb
