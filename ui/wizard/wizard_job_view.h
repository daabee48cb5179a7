// The wizard's view of a job: each event of the worker is carried to the window thread and
// turned into what the transfer and burn pages show (their controls, texts, bars and the
// sheet's buttons; a transfer's bytes, rate and time left) before the worker goes on; the
// download's and the burn's end are queued for the pages; boxes asked from the worker are shown
// modally there. One view per job: once its relay stops, nothing of that job reaches a window.
#pragma once

#include <memory>
#include <string>

#include "job/job_events.h"
#include "job/job_facts.h"
#include "job/progress_figures.h"
#include "ui/wizard/ui_relay.h"

namespace stb {

class WizardLogic;

// What the pages say of a failed job beside their fixed texts.
struct FailureNote {
    std::string line;         // why and what to try; empty: nothing
    bool onBurnPage = false;  // the burn had begun: the burn page says it
};

FailureNote FailureNoteOf(const JobFacts& facts);

// What the pages show when a job of this kind has failed; also, with no note, when its worker
// cannot start.
void ShowFailurePath(WizardLogic& wizard, JobKind kind, const FailureNote& note = {});

class WizardJobView : public JobEvents {
  public:
    WizardJobView(WizardLogic& wizard, std::shared_ptr<UiRelay> relay);

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void WaitingForReceiver(int triesLeft) override;
    void StageSize(JobStage stage, std::uint64_t bytes) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageLineBytes(JobStage stage, std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void DownloadDone() override;
    void BurnDone() override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    WizardLogic& wizard_;
    std::shared_ptr<UiRelay> relay_;
    // The transfer's or dump's size and start, and its last percent, on the worker's thread.
    ProgressTracker tracker_;
    int lastPercent_ = 0;
    // The dump's output file, for the line that says where it went.
    std::string outputPath_;
    std::uint64_t dumpBytes_ = 0;
    // What the job came to, on the worker's thread, for the failure pages' reason line.
    JobFactsRecorder facts_{JobKind::Upgrade};
};

}  // namespace stb
