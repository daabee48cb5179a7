// A job's events turned into the transfer and burn pages' controls.
#include "ui/qt/wizard_job_view.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/percent.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/wizard_sheet.h"

namespace stb {
namespace {

// Turns the events of a job into changes on the transfer and burn pages. The event methods wrap
// their widget work in closures for relay_: Run holds the caller until the window's thread has
// done the work, while Post only queues it, as the page handlers' calls do. The helpers find a
// control by page and id and skip one that is missing. They touch widgets directly, so they must
// run on the window's thread.
QWidget* ControlOf(WizardSheet& sheet, WizardPage page, int controlId) {
    PropertyPage* owner = sheet.Page(static_cast<int>(page));
    return owner == nullptr ? nullptr : owner->Control(controlId);
}

void Show(WizardSheet& sheet, WizardPage page, std::initializer_list<int> controlIds) {
    for (const int id : controlIds) {
        if (QWidget* control = ControlOf(sheet, page, id)) {
            control->show();
        }
    }
}

void SetText(WizardSheet& sheet, WizardPage page, int controlId, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(ControlOf(sheet, page, controlId))) {
        label->setText(QString::fromStdString(text));
    }
}

void SetPercent(WizardSheet& sheet, WizardPage page, int barId, int labelId, int percent) {
    if (auto* bar = qobject_cast<QProgressBar*>(ControlOf(sheet, page, barId))) {
        // A position outside the range goes to its nearer end, as the platform's bar does.
        bar->setValue(std::clamp(percent, bar->minimum(), bar->maximum()));
    }
    // The label takes the number as it came: on a bar of 0..100, a percent of 104 fills the bar
    // and the label reads "104%".
    SetText(sheet, page, labelId, std::to_string(percent) + "%");
}

// Bar at 0, label "0%", range 0..100, in this order.
void ResetPercent(WizardSheet& sheet, WizardPage page, int barId, int labelId) {
    SetPercent(sheet, page, barId, labelId, 0);
    if (auto* bar = qobject_cast<QProgressBar*>(ControlOf(sheet, page, barId))) {
        bar->setRange(0, FULL_PERCENT);
    }
}

void Enable(WizardSheet& sheet, std::initializer_list<WizardButton> buttons, bool enabled) {
    for (const WizardButton button : buttons) {
        sheet.EnableButton(button, enabled);
    }
}

void ShowTransferBar(WizardSheet& sheet) {
    Show(sheet, WizardPage::Transfer, {IDC_TRANSFER_LABEL, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT});
    ResetPercent(sheet, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT);
}

}  // namespace

// After a failed upgrade Back and Cancel stay usable; after a failed dump only Back does. It goes
// to the widgets without a relay, so call it on the user-interface thread.
void ShowFailurePath(WizardSheet& sheet, JobKind kind) {
    const bool upgrade = kind == JobKind::Upgrade;
    if (upgrade) {
        Show(sheet, WizardPage::Transfer, {IDC_TRANSFER_FAILED});
    }
    sheet.EnableButton(WizardButton::Back, true);
    Enable(sheet, {WizardButton::Next, WizardButton::Finish}, false);
    sheet.EnableButton(WizardButton::Cancel, upgrade);
}

WizardJobView::WizardJobView(WizardSheet& sheet, std::shared_ptr<UiRelay> relay)
    : sheet_(sheet), relay_(std::move(relay)) {}

void WizardJobView::StageStarted(JobStage stage) {
    // The capture binds to the sheet itself and not to this view, so the closure does not depend
    // on the view's lifetime.
    relay_->Run([stage, &sheet = sheet_] {
        switch (stage) {
            case JobStage::Connect:
                Show(sheet, WizardPage::Transfer, {IDC_TEST_PORT_LABEL});
                break;
            case JobStage::CollectInfo:
                Show(sheet, WizardPage::Transfer, {IDC_COLLECT_INFO_LABEL});
                break;
            case JobStage::Download:
                // Replaces the dump text that the page sets on activation, before the label is
                // shown.
                SetText(sheet, WizardPage::Transfer, IDC_TRANSFER_LABEL, TEXT_START_DOWNLOADING);
                ShowTransferBar(sheet);
                break;
            case JobStage::Dump:
                ShowTransferBar(sheet);  // its label reads "Start Dumping Flash" from the page
                break;
            case JobStage::Burn:
                Show(sheet, WizardPage::Burn, {IDC_BURN_BAR, IDC_BURN_PERCENT});
                ResetPercent(sheet, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT);
                break;
            case JobStage::ReadBack:
                // The burn's bar, now for the read-back, below a line that says so.
                Show(sheet, WizardPage::Burn, {IDC_READ_BACK_NOTICE});
                // The bar still stands where the burn left it, so it starts again from 0.
                ResetPercent(sheet, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT);
                break;
            // These stages have no control of their own. Naming them instead of using a default
            // lets the compiler warn about a new stage that is not handled.
            case JobStage::LoadImage:
            case JobStage::OpenPort:
            case JobStage::SetAddress:
            case JobStage::ReportCheck:
                break;
        }
    });
}

void WizardJobView::StageProgress(JobStage stage, int percent) {
    relay_->Run([stage, percent, &sheet = sheet_] {
        // Burn and read-back share one bar on the burn page; progress of any other stage lands on
        // the transfer page's bar.
        if (stage == JobStage::Burn || stage == JobStage::ReadBack) {
            SetPercent(sheet, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT, percent);
        } else {
            SetPercent(sheet, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT,
                       percent);
        }
    });
}

void WizardJobView::StageFinished(JobStage stage) {
    relay_->Run([stage, &sheet = sheet_] {
        switch (stage) {
            case JobStage::Connect:
                Show(sheet, WizardPage::Transfer, {IDC_TEST_PORT_DONE});
                break;
            case JobStage::CollectInfo:
                Show(sheet, WizardPage::Transfer, {IDC_COLLECT_INFO_DONE});
                break;
            case JobStage::Download:
                Show(sheet, WizardPage::Transfer, {IDC_TRANSFER_DONE, IDC_BURN_WARNING});
                sheet.EnableButton(WizardButton::Next, true);
                break;
            case JobStage::Dump:
                Show(sheet, WizardPage::Transfer, {IDC_TRANSFER_DONE});
                break;
            case JobStage::LoadImage:
            case JobStage::OpenPort:
            case JobStage::SetAddress:
            case JobStage::Burn:  // its success waits for the checks that follow it
            case JobStage::ReportCheck:
            case JobStage::ReadBack:
                break;
        }
    });
}

// Only the stages shown on the burn page leave a mark here. For the earlier ones the transfer
// page's notice comes with JobEnded, through ShowFailurePath, and only in an upgrade.
void WizardJobView::StageFailed(JobStage stage, const Outcome&) {
    if (stage == JobStage::Burn || stage == JobStage::ReportCheck || stage == JobStage::ReadBack) {
        relay_->Run([&sheet = sheet_] { Show(sheet, WizardPage::Burn, {IDC_BURN_FAILED}); });
    }
}

void WizardJobView::DownloadDone() {
    // Posted, so the worker does not wait for the page change; if the relay stops first, the page
    // stays as it is.
    relay_->Post([&sheet = sheet_] { sheet.transferPage().OnDownloadDone(); });
}

void WizardJobView::BurnDone() {
    // Run returns before the Post below is made, so the success text and the buttons are in place
    // when OnBurnDone is called.
    relay_->Run([&sheet = sheet_] {
        Show(sheet, WizardPage::Burn, {IDC_BURN_SUCCESS});
        Enable(sheet, {WizardButton::Next, WizardButton::Finish}, true);
    });
    relay_->Post([&sheet = sheet_] { sheet.burnPage().OnBurnDone(); });
}

void WizardJobView::JobEnded(JobKind kind, const Outcome& outcome) {
    relay_->Run([kind, succeeded = outcome.succeeded, &sheet = sheet_] {
        if (!succeeded) {
            // A failure is handled alike at any stage. A successful upgrade needs nothing here,
            // since BurnDone has set its buttons.
            ShowFailurePath(sheet, kind);
        } else if (kind == JobKind::Dump) {
            Enable(sheet, {WizardButton::Finish, WizardButton::Back}, true);
            sheet.EnableButton(WizardButton::Cancel, false);
        }
    });
}

void WizardJobView::ShowMessage(const Message& message) {
    // The worker waits until the box is closed. Capturing message by reference works because Run
    // returns only when the effect has finished or can no longer begin.
    relay_->Run([&, this] { ShowMessageBox(&sheet_, message); });
}

bool WizardJobView::AskYesNo(const std::string& text) {
    // Stays false when the relay has stopped and the question is not shown, so the worker then
    // gets a no.
    bool yes = false;
    relay_->Run([&, this] { yes = AskYesNoBox(&sheet_, text); });
    return yes;
}

}  // namespace stb
