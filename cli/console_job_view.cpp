// Prints a job's progress for a person at a terminal or for a log file.
#include "cli/console_job_view.h"

#include <iostream>

#include "cli/console.h"
#include "common/percent.h"
#include "job/job_messages.h"
#include "job/page_texts.h"

namespace stb::cli {
namespace {

constexpr int BAR_WIDTH = 40;
// Without a terminal a line is printed every this many percent, so that a log stays short.
constexpr int PLAIN_PERCENT_STEP = 10;

// The first line of a page's text; the rest speaks of the wizard's buttons.
std::string FirstLine(const char* text) {
    const std::string all(text);
    return all.substr(0, all.find('\n'));
}

}  // namespace

ConsoleJobView::ConsoleJobView(JobControl& control, bool answerYes)
    : control_(control), answerYes_(answerYes), terminal_(IsTerminal(StandardStream::Output)) {}

void ConsoleJobView::BeginJob(const SerialPort& port) {
    port_ = &port;
    EndOpenLine();
    SetBurning(false);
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

void ConsoleJobView::StageStarted(JobStage stage) {
    switch (stage) {
        case JobStage::Connect:
            StartStage(TEXT_TEST_PORT);
            return;
        case JobStage::CollectInfo:
            StartStage(TEXT_COLLECT_INFO);
            return;
        case JobStage::Download:
            StartStage(TEXT_START_DOWNLOADING);
            DrawPercent(0);
            return;
        case JobStage::Dump:
            StartStage(TEXT_START_DUMPING);
            DrawPercent(0);
            return;
        case JobStage::Burn:
            DrawPercent(0);  // below the burn notice, which the download's end printed
            return;
        case JobStage::ReportCheck:
            StartStage(TEXT_REPORT_CHECK);
            return;
        case JobStage::ReadBack:
            StartStage(TEXT_READ_BACK);
            DrawPercent(0);
            return;
        case JobStage::LoadImage:
        case JobStage::OpenPort:
        case JobStage::SetAddress:
            return;
    }
}

void ConsoleJobView::StageProgress(JobStage, int percent) {
    DrawPercent(percent);
}

void ConsoleJobView::StageFinished(JobStage stage) {
    switch (stage) {
        case JobStage::Connect:
            FinishStage(TEXT_TEST_PORT);
            return;
        case JobStage::CollectInfo:
            FinishStage(TEXT_COLLECT_INFO);
            return;
        case JobStage::Download:
            FinishStage(TEXT_START_DOWNLOADING);
            return;
        case JobStage::Dump:
            FinishStage(TEXT_START_DUMPING);
            return;
        case JobStage::Burn:
            FinishStage(TEXT_BURN_NOTICE);
            // The burn is over: Ctrl-C may now end the checks that follow it.
            SetBurning(false);
            return;
        case JobStage::ReportCheck:
            FinishStage(TEXT_REPORT_CHECK);
            return;
        case JobStage::ReadBack:
            FinishStage(TEXT_READ_BACK);
            return;
        case JobStage::LoadImage:
        case JobStage::OpenPort:
        case JobStage::SetAddress:
            return;
    }
}

void ConsoleJobView::StageFailed(JobStage stage, const Outcome&) {
    // A verify's read-back failing is no burn failing; its message said what differs.
    const bool afterTheBurn = stage == JobStage::ReportCheck || stage == JobStage::ReadBack;
    if (stage == JobStage::Burn || (afterTheBurn && kind_ == JobKind::Upgrade)) {
        PrintPageText(TEXT_BURN_FAILED);
    }
}

void ConsoleJobView::JobEnded(JobKind kind, const Outcome& outcome) {
    if (kind == JobKind::Upgrade && !outcome.succeeded) {
        PrintPageText(TEXT_TRANSFER_FAILED);
    }
}

void ConsoleJobView::DrawPercent(int position) {
    if (position == lastPercent_) {
        return;
    }
    const bool plainStep = lastPercent_ < 0 || position == FULL_PERCENT ||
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
    const int filled = percent * BAR_WIDTH / FULL_PERCENT;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), '.');
    if (lineOpen_ && !openStage_.empty() && percent == 0) {
        std::cout << '\n';  // the bar goes below its stage's label
    }
    std::cout << "\r  [" << bar << "] " << percent << "%" << std::flush;
    lineOpen_ = true;
}

void ConsoleJobView::DownloadDone() {
    // The burn page becomes current: it shows its notice and releases the burn.
    StartStage(TEXT_BURN_NOTICE);
    SetBurning(true);
    control_.ReleaseBurn();
}

void ConsoleJobView::BurnDone() {
    SetBurning(false);
    PrintPageText(TEXT_BURN_SUCCESS);
}

void ConsoleJobView::JobStarted(const JobStart& start) {
    kind_ = start.kind;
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
    if (!IsTerminal(StandardStream::Input)) {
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
