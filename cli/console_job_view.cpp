// Prints a job's progress for a person at a terminal or for a log file.
#include "cli/console_job_view.h"

#include <unistd.h>

#include <iostream>

#include "job/job_messages.h"

namespace stb::cli {
namespace {

constexpr int BAR_WIDTH = 40;
constexpr int PERCENT_MAX = 100;
// Without a terminal a line is printed every this many percent, so that a log stays short.
constexpr int PLAIN_PERCENT_STEP = 10;

// The first line of a page's text; the rest speaks of the wizard's buttons.
std::string FirstLine(const char* text) {
    const std::string all(text);
    return all.substr(0, all.find('\n'));
}

}  // namespace

ConsoleJobView::ConsoleJobView(JobControl& control, bool answerYes)
    : control_(control), answerYes_(answerYes), terminal_(isatty(STDOUT_FILENO) == 1) {}

void ConsoleJobView::BeginJob(bool dumpMode, const SerialPort& port) {
    port_ = &port;
    EndOpenLine();
    SetBurning(false);
    transferTexts_ = {{IDC_TEST_PORT_LABEL, TEXT_TEST_PORT},
                      {IDC_COLLECT_INFO_LABEL, TEXT_COLLECT_INFO},
                      {IDC_TRANSFER_LABEL, dumpMode ? TEXT_START_DUMPING : TEXT_START_DOWNLOADING}};
    openStage_.clear();
    lastPercent_ = -1;
}

void ConsoleJobView::EndOpenLine() {
    if (lineOpen_) {
        std::cout << '\n' << std::flush;
        lineOpen_ = false;
    }
}

void ConsoleJobView::StartStage(const std::string& text) {
    EndOpenLine();
    openStage_ = text;
    std::cout << text << " ..." << std::flush;
    lineOpen_ = true;
}

void ConsoleJobView::FinishStage(const std::string& text) {
    if (lineOpen_ && openStage_ == text && lastPercent_ < 0) {
        std::cout << ' ' << TEXT_FINISHED << '\n' << std::flush;
        lineOpen_ = false;
    } else {
        EndOpenLine();
        std::cout << text << " ... " << TEXT_FINISHED << '\n' << std::flush;
    }
    openStage_.clear();
    lastPercent_ = -1;
}

void ConsoleJobView::PrintPageText(const char* text) {
    EndOpenLine();
    std::cout << FirstLine(text) << '\n' << std::flush;
}

void ConsoleJobView::ShowControl(WizardPage page, int controlId) {
    if (page == WizardPage::Transfer) {
        switch (controlId) {
            case IDC_TEST_PORT_LABEL:
            case IDC_COLLECT_INFO_LABEL:
            case IDC_TRANSFER_LABEL:
                StartStage(transferTexts_[controlId]);
                return;
            case IDC_TEST_PORT_DONE:
                FinishStage(transferTexts_[IDC_TEST_PORT_LABEL]);
                return;
            case IDC_COLLECT_INFO_DONE:
                FinishStage(transferTexts_[IDC_COLLECT_INFO_LABEL]);
                return;
            case IDC_TRANSFER_DONE:
                FinishStage(transferTexts_[IDC_TRANSFER_LABEL]);
                return;
            case IDC_TRANSFER_FAILED:
                PrintPageText(TEXT_TRANSFER_FAILED);
                return;
            default:
                return;  // the bar shows with its first position; the warning is for the wizard
        }
    }
    if (page == WizardPage::Burn) {
        if (controlId == IDC_BURN_SUCCESS) {
            FinishStage(TEXT_BURN_NOTICE);
            PrintPageText(TEXT_BURN_SUCCESS);
        } else if (controlId == IDC_BURN_FAILED) {
            PrintPageText(TEXT_BURN_FAILED);
        }
    }
}

void ConsoleJobView::SetControlText(WizardPage page, int controlId, const std::string& text) {
    // Percent labels are drawn with the bar.
    if (page == WizardPage::Transfer && controlId == IDC_TRANSFER_LABEL) {
        transferTexts_[controlId] = text;
    }
}

void ConsoleJobView::EnableButton(WizardButton, bool) {}

void ConsoleJobView::SetProgressRange(WizardPage, int, int, int) {}

void ConsoleJobView::SetProgressPosition(WizardPage, int, int position) {
    if (position == lastPercent_) {
        return;
    }
    const bool plainStep = lastPercent_ < 0 || position == PERCENT_MAX ||
                           position / PLAIN_PERCENT_STEP != lastPercent_ / PLAIN_PERCENT_STEP;
    lastPercent_ = position;
    if (terminal_ || plainStep) {
        DrawBar(position);
    }
}

void ConsoleJobView::DrawBar(int percent) {
    if (!terminal_) {
        EndOpenLine();
        std::cout << "  " << percent << "%\n" << std::flush;
        return;
    }
    const int filled = percent * BAR_WIDTH / PERCENT_MAX;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), '.');
    if (lineOpen_ && !openStage_.empty() && percent == 0) {
        std::cout << '\n';  // the bar goes below its stage's label
    }
    std::cout << "\r  [" << bar << "] " << percent << "%" << std::flush;
    lineOpen_ = true;
}

void ConsoleJobView::PostDownloadDone() {
    // The burn page becomes current: it shows its notice and releases the burn.
    StartStage(TEXT_BURN_NOTICE);
    SetBurning(true);
    control_.ReleaseBurn();
}

void ConsoleJobView::PostBurnDone() {
    SetBurning(false);
}

void ConsoleJobView::SetBurning(bool burning) {
    if (watch_ != nullptr) {
        watch_->SetBurning(burning);
    }
}

void ConsoleJobView::ShowMessage(const Message& message) {
    EndOpenLine();
    const std::string caption =
        message.owner == MessageOwner::Application ? APPLICATION_TITLE : message.caption;
    std::cerr << caption << ": " << message.text << '\n';
    if (message.text == TEXT_CANNOT_OPEN_PORT && port_ != nullptr &&
        !port_->LastOpenError().empty()) {
        std::cerr << "  (" << port_->LastOpenError() << ")\n";
    }
    std::cerr << std::flush;
}

bool ConsoleJobView::AskYesNo(const std::string& text) {
    EndOpenLine();
    std::cerr << APPLICATION_TITLE << ": " << text << " [y/N] " << std::flush;
    if (answerYes_) {
        std::cerr << "y (--yes)\n";
        return true;
    }
    if (isatty(STDIN_FILENO) != 1) {
        std::cerr << "n (no terminal to ask; --yes answers Yes)\n";
        return false;
    }
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace stb::cli
