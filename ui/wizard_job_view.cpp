// A job's effects applied to the wizard's pages.
#include "ui/wizard_job_view.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "ui/message_boxes.h"
#include "ui/wizard_sheet.h"

namespace stb {

// Carries a worker's calls to the wizard's widgets through the relay. Changes and boxes go through
// Run, which holds the worker until they are done; the two ends of a job go through Post, which
// only queues. Widgets are looked up inside the function handed over, and one that is absent or of
// another type is skipped.
WizardJobView::WizardJobView(CMyPropertySheet& sheet, std::shared_ptr<UiRelay> relay)
    : sheet_(sheet), relay_(std::move(relay)) {}

QWidget* WizardJobView::ControlOf(WizardPage page, int controlId) const {
    PropertyPage* owner = sheet_.Page(static_cast<int>(page));
    return owner == nullptr ? nullptr : owner->Control(controlId);
}

void WizardJobView::ShowControl(WizardPage page, int controlId) {
    relay_->Run([=, this] {
        if (QWidget* control = ControlOf(page, controlId)) {
            control->show();
        }
    });
}

void WizardJobView::SetControlText(WizardPage page, int controlId, const std::string& text) {
    // The text is captured by reference, so Run must not return while the function can still use
    // it.
    relay_->Run([&, this] {
        if (auto* label = qobject_cast<QLabel*>(ControlOf(page, controlId))) {
            label->setText(QString::fromStdString(text));
        }
    });
}

void WizardJobView::EnableButton(WizardButton button, bool enabled) {
    relay_->Run([=, this] { sheet_.EnableButton(button, enabled); });
}

void WizardJobView::SetProgressPosition(WizardPage page, int barId, int position) {
    relay_->Run([=, this] {
        if (auto* bar = qobject_cast<QProgressBar*>(ControlOf(page, barId))) {
            // A position outside the range goes to its nearer end, as the platform's bar does.
            bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
        }
    });
}

void WizardJobView::SetProgressRange(WizardPage page, int barId, int minimum, int maximum) {
    relay_->Run([=, this] {
        if (auto* bar = qobject_cast<QProgressBar*>(ControlOf(page, barId))) {
            bar->setRange(minimum, maximum);
        }
    });
}

void WizardJobView::PostDownloadDone() {
    // Captures the sheet and not the view, so the queued call does not depend on the view's
    // lifetime.
    relay_->Post([&sheet = sheet_] { sheet.page2().OnDownloadDone(); });
}

void WizardJobView::PostBurnDone() {
    relay_->Post([&sheet = sheet_] { sheet.page3().OnBurnDone(); });
}

void WizardJobView::ShowMessage(const Message& message) {
    relay_->Run([&, this] { ShowMessageBox(&sheet_, message); });
}

bool WizardJobView::AskYesNo(const std::string& text) {
    // Stays false, which means No, if a stopped relay drops the question.
    bool yes = false;
    relay_->Run([&, this] { yes = AskYesNoBox(&sheet_, text); });
    return yes;
}

}  // namespace stb
