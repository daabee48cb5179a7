// The command line's face of a job's events for a person: one line per stage with the pages'
// texts and "Finished" as each ends, a wait for the receiver that says so, a progress bar with
// bytes, rate, time left and retries redrawn in place on a terminal (plain lines every tenth
// otherwise), diagnostic lines (--verbose) that never run into the bar, and each message box as
// "Caption: text" on stderr. --quiet leaves only what a failure must say.
#pragma once

#include <cstdint>
#include <string>

#include "cli/progress_meter.h"
#include "job/job_events.h"
#include "job/success_basis.h"

namespace stb::cli {

// The caption of the application's boxes: the program's name, as the wizard's title would be.
inline constexpr const char* APPLICATION_TITLE = "stbflash";

class ConsoleJobView : public JobEvents {
  public:
    // answerYes: the block-list question is answered Yes without asking (--yes).
    ConsoleJobView(bool answerYes, bool quiet);
    // One diagnostic text of the command layer: a retry is counted and shown with the progress;
    // with verbose every text is printed, line by line.
    void Diagnostic(const std::string& text, bool verbose);

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void WaitingForReceiver(int triesLeft) override;
    void StageSize(JobStage stage, std::uint64_t bytes) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageLineBytes(JobStage stage, std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void ImageChosen(const ChosenImage& image) override;
    void Noted(const std::string& text) override;
    void DownloadDone() override;
    void BurnDone() override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

    // Ends a line left open by a stage or a bar, so that other output starts on its own line.
    void EndOpenLine();

  private:
    void StartStage(const std::string& text);
    void FinishStage(const std::string& text);
    void DrawPercent(int percent);
    void DrawBar();
    void PrintPageText(const char* text);
    void PrintDiagnosticLine(const std::string& line);

    bool answerYes_;
    bool quiet_;
    bool terminal_;
    JobKind kind_ = JobKind::Upgrade;
    std::string port_;
    std::string openStage_;  // the stage whose line waits for its "Finished"
    bool lineOpen_ = false;
    bool barShown_ = false;  // the open line is the bar (or the wait), redrawn in place
    bool waitTold_ = false;
    int lastPercent_ = -1;
    ProgressTracker tracker_;
    std::string pendingDiagnostic_;  // a diagnostic line still being written, piece by piece
    SuccessBasis basis_;             // what the job's success rests on, said with it
};

}  // namespace stb::cli
