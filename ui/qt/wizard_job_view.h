// The wizard's face of a job: each event of the worker is carried to the user-interface thread
// and turned into what the transfer and burn pages show (their controls, texts, bars and the
// sheet's buttons) before the worker goes on; the download's and the burn's end are queued for
// the pages; boxes asked from the worker are shown modally there. One view per job: once its
// relay stops, nothing of that job reaches a window.
#pragma once

#include <memory>

#include "job/job_events.h"
#include "ui/qt/ui_relay.h"
#include "ui/wizard/page_controls.h"

namespace stb {

class WizardSheet;

// What the pages show when a job of this kind has failed; also when its worker cannot start.
void ShowFailurePath(WizardSheet& sheet, JobKind kind);

class WizardJobView : public JobEvents {
  public:
    WizardJobView(WizardSheet& sheet, std::shared_ptr<UiRelay> relay);

    void StageStarted(JobStage stage) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void DownloadDone() override;
    void BurnDone() override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

    UiRelay& relay() { return *relay_; }

  private:
    WizardSheet& sheet_;
    std::shared_ptr<UiRelay> relay_;
};

}  // namespace stb
