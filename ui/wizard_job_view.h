// The wizard's face of a job: every effect of the worker is carried to the user-interface
// thread and applied to the pages before the worker goes on; the two posts are queued for the
// pages; boxes asked from the worker are shown modally there. One view per job: once its relay
// stops, nothing of that job reaches a window.
#pragma once

#include <memory>

#include "job/job_view.h"
#include "ui/ui_relay.h"

namespace stb {

class CMyPropertySheet;

class WizardJobView : public JobView {
  public:
    WizardJobView(CMyPropertySheet& sheet, std::shared_ptr<UiRelay> relay);

    void ShowControl(WizardPage page, int controlId) override;
    void SetControlText(WizardPage page, int controlId, const std::string& text) override;
    void EnableButton(WizardButton button, bool enabled) override;
    void SetProgressPosition(WizardPage page, int barId, int position) override;
    void SetProgressRange(WizardPage page, int barId, int minimum, int maximum) override;
    void PostDownloadDone() override;
    void PostBurnDone() override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

    UiRelay& relay() { return *relay_; }

  private:
    QWidget* ControlOf(WizardPage page, int controlId) const;

    CMyPropertySheet& sheet_;
    std::shared_ptr<UiRelay> relay_;
};

}  // namespace stb
