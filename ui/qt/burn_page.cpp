// The burn page's handlers.
#include "ui/qt/burn_page.h"

#include <QEvent>
#include <QLabel>

#include "protocol/stb_commands.h"
#include "ui/qt/dialog_builder.h"
#include "ui/qt/side_pictures.h"
#include "ui/qt/wizard_sheet.h"
#include "ui/wizard/page_controls.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {

// Prepares the page for a burn and, on the way off it, reboots the receiver. OnSetActive locks the
// four sheet buttons, resets the status controls and only then releases the burn. OnBurnDone,
// OnWizardBack and OnWizardFinish queue RebootReceiver as an OffThread step of a HeldSequence and
// change page or end the wizard in its Finally step. The event filter matches the side picture to
// the failure control.
BurnPage::BurnPage(WizardSheet& sheet) : PropertyPage(BurnPageTemplate()), wizard_(sheet) {
    Control(IDC_BURN_FAILED)->installEventFilter(this);
}

bool BurnPage::eventFilter(QObject* watched, QEvent* event) {
    const bool shown = event->type() == QEvent::ShowToParent;
    // The ToParent events follow the control's own show and hide calls, so showing or hiding the
    // whole page does not switch the picture.
    if (watched == Control(IDC_BURN_FAILED) && (shown || event->type() == QEvent::HideToParent)) {
        for (QLabel* picture : findChildren<QLabel*>()) {
            if (picture->property(PICTURE_RESOURCE_PROPERTY).isValid()) {
                picture->setPixmap(SidePicture(
                    IDB_BURN_PICTURE, shown ? ReceiverLight::Failed : ReceiverLight::Stage));
            }
        }
    }
    return PropertyPage::eventFilter(watched, event);
}

void BurnPage::OnSetActive() {
    for (const WizardButton button :
         {WizardButton::Back, WizardButton::Next, WizardButton::Finish, WizardButton::Cancel}) {
        wizard_.EnableButton(button, false);
    }
    Control(IDC_BURN_SUCCESS)->hide();
    Control(IDC_BURN_NOTICE)->show();
    Control(IDC_BURN_FAILED)->hide();
    Control(IDC_READ_BACK_NOTICE)->hide();
    wizard_.control().ReleaseBurn();
    PropertyPage::OnSetActive();
}

// Returns the sequence unstarted: the caller adds its last steps and must call Start.
HeldSequence& BurnPage::RebootSequence() {
    return (new HeldSequence(*this))->OffThread(RebootReceiver());
}

std::function<void()> BurnPage::RebootReceiver() const {
    // The session stays alive for the reboot even if the next job replaces it meanwhile.
    return [session = wizard_.session()] {
        // Without a session there is no link to close, and the step does nothing.
        if (session) {
            CloseLink(*session);
        }
    };
}

void BurnPage::OnBurnDone() {
    auto* sequence = new HeldSequence(*this);
    sequence->Wait(REBOOT_PAUSE_MS)
        .OffThread(RebootReceiver())
        .Wait(NEXT_JOB_WAIT_MS)
        .Finally([this] { wizard_.SetActivePage(static_cast<int>(WizardPage::Transfer)); })
        .Start();
}

int BurnPage::OnWizardBack() {
    RebootSequence()
        .Wait(BACK_WAIT_MS)
        .Finally([this] { wizard_.SetActivePage(static_cast<int>(WizardPage::Setup)); })
        .Start();
    // Back leads to the setup page, not to the transfer page before this one.
    return PAGE_STAY;
}

// False keeps the sheet open while the reboot step runs; EndWizard closes it afterwards.
bool BurnPage::OnWizardFinish() {
    RebootSequence().Finally([this] { wizard_.EndWizard(QDialog::Accepted); }).Start();
    return false;
}

}  // namespace stb
