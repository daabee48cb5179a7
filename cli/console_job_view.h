// The command line's face of a job: one line per stage with the pages' texts and "Finished" as
// each ends, a progress bar redrawn in place on a terminal (plain percent lines otherwise), and
// each message box as "Caption: text" on stderr. It also plays the burn page: the download's end
// releases the burn at once.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "cli/job_session.h"
#include "job/job_control.h"
#include "job/job_view.h"
#include "link/serial_port.h"

namespace stb::cli {

// The caption of the application's boxes: the program's name, as the wizard's title would be.
inline constexpr const char* APPLICATION_TITLE = "stbflash";

class ConsoleJobView : public JobView {
  public:
    // answerYes: the block-list question is answered Yes without asking (--yes).
    ConsoleJobView(JobControl& control, bool answerYes);

    // A new job: what the transfer page's activation does (its texts back to their defaults).
    void BeginJob(bool dumpMode, const SerialPort& port);
    // Tells the watch when a burn runs, so that Ctrl-C then leaves it alone.
    void TellBurnsTo(InterruptWatch& watch) { watch_ = &watch; }

    void ShowControl(WizardPage page, int controlId) override;
    void SetControlText(WizardPage page, int controlId, const std::string& text) override;
    void EnableButton(WizardButton button, bool enabled) override;
    void SetProgressPosition(WizardPage page, int barId, int position) override;
    void SetProgressRange(WizardPage page, int barId, int minimum, int maximum) override;
    void PostDownloadDone() override;
    void PostBurnDone() override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

    // Ends a line left open by a stage or a bar, so that other output starts on its own line.
    void EndOpenLine();

  private:
    void StartStage(const std::string& text);
    void FinishStage(const std::string& text);
    void DrawBar(int percent);
    void PrintPageText(const char* text);
    void SetBurning(bool burning);

    JobControl& control_;
    InterruptWatch* watch_ = nullptr;
    const SerialPort* port_ = nullptr;  // the job's, for why an open failed
    bool answerYes_;
    bool terminal_;
    std::map<int, std::string> transferTexts_;
    std::string openStage_;  // the stage whose line waits for its "Finished"
    bool lineOpen_ = false;
    int lastPercent_ = -1;
};

}  // namespace stb::cli
