// The transfer page's handlers.
#include "ui/qt/transfer_page.h"

#include <QLabel>

#include "ui/qt/wizard_sheet.h"
#include "ui/wizard/page_controls.h"

namespace stb {

// Clears the page of the last job's traces whenever it becomes active and then asks the sheet to
// start a job. Afterwards it either moves on to the burn page or passes on a Cancel.
TransferPage::TransferPage(WizardSheet& sheet)
    : PropertyPage(TransferPageTemplate()), wizard_(sheet) {}

void TransferPage::OnSetActive() {
    wizard_.EnableButton(WizardButton::Back, false);
    wizard_.EnableButton(WizardButton::Next, false);
    wizard_.EnableButton(WizardButton::Finish, false);
    wizard_.EnableButton(WizardButton::Cancel, true);
    Control(IDC_TEST_PORT_LABEL)->hide();
    Control(IDC_COLLECT_INFO_LABEL)->hide();
    // The Download stage overwrites this label and the Dump stage does not set it, so the dump
    // text is put back here.
    ControlAs<QLabel>(IDC_TRANSFER_LABEL)->setText(QString::fromLatin1(TEXT_START_DUMPING));
    Control(IDC_TRANSFER_LABEL)->hide();
    for (const int id :
         {IDC_TEST_PORT_DONE, IDC_COLLECT_INFO_DONE, IDC_TRANSFER_DONE, IDC_TRANSFER_BAR,
          IDC_TRANSFER_PERCENT, IDC_BURN_WARNING, IDC_TRANSFER_FAILED}) {
        Control(id)->hide();
    }
    // Cleared before the job is asked for, so that OnCancel does not take an earlier job's flag
    // for this one's.
    wizard_.state().transferStarted.store(false);
    wizard_.PostStartJob();
    PropertyPage::OnSetActive();
}

void TransferPage::OnDownloadDone() {
    wizard_.SetActivePage(static_cast<int>(WizardPage::Burn));
}

void TransferPage::OnCancel() {
    // In Dump Flash mode the close that follows stops the worker.
    if (wizard_.state().choices.mode == JobKind::Upgrade &&
        wizard_.state().transferStarted.load()) {
        wizard_.OnSuspendWorker();
    }
    PropertyPage::OnCancel();
}

}  // namespace stb
