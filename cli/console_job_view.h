// The command line's face of a job's events: one line per stage with the pages' texts and
// "Finished" as each ends, a progress bar redrawn in place on a terminal (plain percent lines
// otherwise), and each message box as "Caption: text" on stderr. It also plays the burn page:
// the download's end releases the burn at once.
#pragma once

#include <cstdio>
#include <string>

#include "cli/job_session.h"
#include "job/job_control.h"
#include "job/job_events.h"
#include "link/serial_port.h"

namespace stb::cli {

// The caption of the application's boxes: the program's name, as the wizard's title would be.
inline constexpr const char* APPLICATION_TITLE = "stbflash";

class ConsoleJobView : public JobEvents {
  public:
    // answerYes: the block-list question is answered Yes without asking (--yes).
    ConsoleJobView(JobControl& control, bool answerYes);

    // A new job on the session given, whose port tells why an open failed.
    void BeginJob(const SerialPort& port);
    // Tells the watch when a burn runs, so that Ctrl-C then leaves it alone.
    void TellBurnsTo(InterruptWatch& watch) { watch_ = &watch; }

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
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
    void DrawBar(int percent);
    void PrintPageText(const char* text);
    void SetBurning(bool burning);

    JobControl& control_;
    InterruptWatch* watch_ = nullptr;
    const SerialPort* port_ = nullptr;  // the job's, for why an open failed
    bool answerYes_;
    bool terminal_;
    std::string openStage_;  // the stage whose line waits for its "Finished"
    bool lineOpen_ = false;
    int lastPercent_ = -1;
    JobKind kind_ = JobKind::Upgrade;
};

}  // namespace stb::cli
