// Prints a job's progress for a person at a terminal or for a log file.
#include "cli/console_job_view.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "cli/console.h"
#include "cli/text_width.h"
#include "common/percent.h"
#include "job/page_texts.h"
#include "protocol/handshake.h"

namespace stb::cli {
namespace {

// The line a stage is shown by as it starts and ends; none for the stages that show nothing.
std::optional<std::string> StageLine(JobStage stage) {
    switch (stage) {
        case JobStage::Connect:
            return TEXT_TEST_PORT;
        case JobStage::CollectInfo:
            return TEXT_COLLECT_INFO;
        case JobStage::Download:
            return TEXT_START_DOWNLOADING;
        case JobStage::Dump:
            return TEXT_START_DUMPING;
        case JobStage::Burn:
            return TEXT_BURN_NOTICE;
        case JobStage::ReportCheck:
            return TEXT_REPORT_CHECK;
        case JobStage::ReadBack:
            return TEXT_READ_BACK;
        case JobStage::LoadImage:
        case JobStage::OpenPort:
        case JobStage::SetAddress:
            return std::nullopt;
    }
    return std::string(JobStageName(stage));
}

// Without a terminal a line is printed every this many percent, so that a log stays short.
constexpr int PLAIN_PERCENT_STEP = 10;
// A receiver that answers does so at the first tries; the wait is told after these.
constexpr int TRIES_BEFORE_TELLING = 5;
constexpr const char* CLEAR_LINE = "\r\033[K";
constexpr const char* DIAGNOSTIC_LINE_START = "\r\n";

// The first line of a page's text; the rest speaks of the wizard's buttons.
std::string FirstLine(const char* text) {
    const std::string all(text);
    return all.substr(0, all.find('\n'));
}

}  // namespace

ConsoleJobView::ConsoleJobView(bool answerYes, bool quiet)
    : answerYes_(answerYes), quiet_(quiet), terminal_(IsTerminal(StandardStream::Output)) {}

void ConsoleJobView::JobStarted(const JobStart& start) {
    EndOpenLine();
    kind_ = start.kind;
    port_ = start.portDevice;
    openStage_.clear();
    lastPercent_ = -1;
    waitTold_ = false;
    basis_.Reset();
    tracker_.JobStarted();
}

void ConsoleJobView::EndOpenLine() {
    if (lineOpen_) {
        std::cout << '\n' << std::flush;
        lineOpen_ = false;
        barShown_ = false;
    }
}

void ConsoleJobView::StartStage(const std::string& text) {
    EndOpenLine();
    openStage_ = text;
    lastPercent_ = -1;
    if (quiet_) {
        return;
    }
    std::cout << text << " ..." << std::flush;
    lineOpen_ = true;
}

void ConsoleJobView::FinishStage(const std::string& text) {
    const bool sameLine = lineOpen_ && !barShown_ && openStage_ == text;
    openStage_.clear();
    lastPercent_ = -1;
    if (quiet_) {
        return;
    }
    if (sameLine) {
        std::cout << ' ' << TEXT_FINISHED << '\n' << std::flush;
        lineOpen_ = false;
    } else {
        EndOpenLine();
        std::cout << text << " ... " << TEXT_FINISHED << '\n' << std::flush;
    }
}

void ConsoleJobView::PrintPageText(const char* text) {
    EndOpenLine();
    if (!quiet_) {
        std::cout << FirstLine(text) << '\n' << std::flush;
    }
}

void ConsoleJobView::StageStarted(JobStage stage) {
    tracker_.StageStarted(0, SteadyMs());
    if (stage == JobStage::Burn) {
        lastPercent_ = -1;  // the bar goes below the burn notice, which the download's end printed
        return;
    }
    if (const std::optional<std::string> line = StageLine(stage)) {
        StartStage(*line);
    }
}

void ConsoleJobView::WaitingForReceiver(int triesLeft) {
    if (quiet_ || HANDSHAKE_TRIES - triesLeft < TRIES_BEFORE_TELLING) {
        return;
    }
    const std::string wait = "  waiting for the receiver on " + port_ + " — switch it on now";
    if (terminal_) {
        if (!barShown_) {
            EndOpenLine();
        }
        std::cout << CLEAR_LINE
                  << FitToWidth(wait + " (" + std::to_string(triesLeft) + " tries left)",
                                OutputTerminalSize().columns)
                  << std::flush;
        lineOpen_ = true;
        barShown_ = true;
    } else if (!waitTold_) {
        EndOpenLine();
        std::cout << wait << '\n' << std::flush;
    }
    waitTold_ = true;
}

void ConsoleJobView::StageSize(JobStage, std::uint64_t bytes) {
    tracker_.StageStarted(bytes, SteadyMs());
    DrawPercent(0);
}

void ConsoleJobView::StageLineBytes(JobStage, std::uint64_t doneBytes, std::uint64_t totalBytes) {
    tracker_.LineBytes(doneBytes, totalBytes);
}

void ConsoleJobView::StageProgress(JobStage, int percent) {
    DrawPercent(percent);
}

void ConsoleJobView::StageFinished(JobStage stage) {
    basis_.Finished(stage);
    if (const std::optional<std::string> line = StageLine(stage)) {
        FinishStage(*line);
    }
}

void ConsoleJobView::StageFailed(JobStage stage, const Outcome&) {
    // A verify's read-back failing is no burn failing; its message said what differs.
    const bool afterTheBurn = stage == JobStage::ReportCheck || stage == JobStage::ReadBack;
    if (stage == JobStage::Burn || (afterTheBurn && kind_ == JobKind::Upgrade)) {
        PrintPageText(TEXT_BURN_FAILED);
    }
}

void ConsoleJobView::JobEnded(JobKind, const Outcome&) {
    // What went wrong is the command's last line, said once with its reason.
    if (!pendingDiagnostic_.empty()) {
        PrintDiagnosticLine(pendingDiagnostic_);
        pendingDiagnostic_.clear();
    }
    EndOpenLine();
}

void ConsoleJobView::DrawPercent(int position) {
    if (position == lastPercent_ || quiet_) {
        return;
    }
    const bool plainStep = lastPercent_ < 0 || position == FULL_PERCENT ||
                           position / PLAIN_PERCENT_STEP != lastPercent_ / PLAIN_PERCENT_STEP;
    lastPercent_ = position;
    if (terminal_ || plainStep) {
        DrawBar();
    }
}

void ConsoleJobView::DrawBar() {
    const ProgressSample sample = tracker_.At(std::max(lastPercent_, 0), SteadyMs());
    if (!terminal_) {
        EndOpenLine();
        const std::string figures = ProgressFiguresText(sample);
        std::cout << "  " << sample.percent << "%" << (figures.empty() ? "" : "  " + figures)
                  << '\n'
                  << std::flush;
        return;
    }
    if (lineOpen_ && !barShown_) {
        std::cout << '\n';  // the bar goes below its stage's label
    }
    std::cout << CLEAR_LINE << ProgressBarLine(sample, OutputTerminalSize().columns) << std::flush;
    lineOpen_ = true;
    barShown_ = true;
}

void ConsoleJobView::Diagnostic(const std::string& text, bool verbose) {
    if (IsRetryLine(text)) {
        tracker_.Retried();
        if (barShown_ && lastPercent_ >= 0 && !quiet_ && terminal_) {
            DrawBar();  // the retry shows in the bar as it happens
        }
    }
    if (!verbose) {
        return;
    }
    // A text that opens with a line break begins a new line; the others continue it.
    if (text.rfind(DIAGNOSTIC_LINE_START, 0) == 0) {
        if (!pendingDiagnostic_.empty()) {
            PrintDiagnosticLine(pendingDiagnostic_);
        }
        pendingDiagnostic_ = text.substr(std::char_traits<char>::length(DIAGNOSTIC_LINE_START));
    } else {
        pendingDiagnostic_ += text;
    }
}

void ConsoleJobView::PrintDiagnosticLine(const std::string& line) {
    if (barShown_ && terminal_) {
        // Lift the bar, print the line in its place and draw the bar again below it.
        std::cout << CLEAR_LINE << std::flush;
        std::cerr << line << '\n' << std::flush;
        if (lastPercent_ >= 0) {
            DrawBar();
        } else {
            lineOpen_ = false;
            barShown_ = false;
        }
        return;
    }
    EndOpenLine();
    std::cerr << line << '\n' << std::flush;
}

void ConsoleJobView::ImageChosen(const ChosenImage& image) {
    EndOpenLine();
    if (!quiet_) {
        std::cout << "Image for this receiver: " << image.path << " (SHA-256 " << image.sha256
                  << ")\n"
                  << std::flush;
    }
}

void ConsoleJobView::Noted(const std::string& text) {
    EndOpenLine();
    if (!quiet_) {
        std::cerr << "Note: " << text << '\n' << std::flush;
    }
}

void ConsoleJobView::DownloadDone() {
    StartStage(TEXT_BURN_NOTICE);
}

void ConsoleJobView::BurnDone() {
    // Told once the checks after the burn agree, with the check it rests on.
    EndOpenLine();
    if (!quiet_) {
        std::cout << WithBasis(FirstLine(TEXT_BURN_SUCCESS), basis_) << '\n' << std::flush;
    }
}

void ConsoleJobView::ShowMessage(const Message& message) {
    EndOpenLine();
    if (quiet_) {
        return;  // the command's last line says it, with the reason
    }
    const std::string caption =
        message.owner == MessageOwner::Application ? APPLICATION_TITLE : message.caption;
    std::cerr << caption << ": " << message.text << '\n' << std::flush;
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
