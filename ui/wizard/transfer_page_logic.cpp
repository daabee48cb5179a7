// The transfer page's handlers.
#include "ui/wizard/transfer_page_logic.h"

#include "ui/wizard/wizard_logic.h"

namespace stb {

// Activating the page puts its controls back to their starting state and then posts the request
// for a job, whose events later reveal them one by one. The page shares the transferStarted flag
// and the chosen mode with the rest of the wizard through its state.
TransferPageLogic::TransferPageLogic(WizardLogic& wizard)
    : PageLogic(wizard.face(), WizardPage::Transfer), wizard_(wizard) {}

void TransferPageLogic::OnSetActive() {
    face().EnableButton(WizardButton::Back, false);
    face().EnableButton(WizardButton::Next, false);
    face().EnableButton(WizardButton::Finish, false);
    face().EnableButton(WizardButton::Cancel, true);
    ShowControl(IDC_TEST_PORT_LABEL, false);
    ShowControl(IDC_COLLECT_INFO_LABEL, false);
    // The dump wording is the default; a download replaces it when its stage starts.
    SetControlText(IDC_TRANSFER_LABEL, TEXT_START_DUMPING);
    ShowControl(IDC_TRANSFER_LABEL, false);
    for (const int id : {IDC_TEST_PORT_DONE, IDC_COLLECT_INFO_DONE, IDC_TRANSFER_DONE,
                         IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT, IDC_TRANSFER_FIGURES,
                         IDC_BURN_WARNING, IDC_TRANSFER_FAILED, IDC_FAILURE_REASON}) {
        ShowControl(id, false);
    }
    SetControlText(IDC_FAILURE_REASON, "");
    // Cleared before the job is asked for, so a flag left by an earlier job cannot make OnCancel
    // suspend the worker too early.
    wizard_.state().transferStarted.store(false);
    wizard_.PostStartJob();
    PageLogic::OnSetActive();
}

void TransferPageLogic::OnDownloadDone() {
    face().SetActivePage(WizardPage::Burn);
}

void TransferPageLogic::OnCancel() {
    // In Dump Flash mode the close that follows stops the worker.
    if (wizard_.state().choices.mode == JobKind::Upgrade &&
        wizard_.state().transferStarted.load()) {
        wizard_.OnSuspendWorker();
    }
}

}  // namespace stb
