// A job's events turned into the transfer and burn pages' controls.
#include "ui/wizard/wizard_job_view.h"

#include <initializer_list>
#include <string>

#include "common/percent.h"
#include "job/failure_class.h"
#include "ui/wizard/failure_words.h"
#include "ui/wizard/job_page_lines.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_prompt.h"

namespace stb {
namespace {

// Job events arrive on the worker and are handled in two parts: facts and progress tracking are
// updated right there, while control changes go through the relay to the window thread. Run is
// used where the change must be visible before the worker goes on, Post where the page should act
// without holding it up. When the job ends, the collected facts are condensed into a FailureNote,
// from which the failure path picks the page, the text and the buttons.
void Show(WizardFace& face, WizardPage page, std::initializer_list<int> controlIds) {
    for (const int id : controlIds) {
        face.Show(page, id, true);
    }
}

// The bar and its label are set together so that they show the same figure.
void SetPercent(WizardFace& face, WizardPage page, int barId, int labelId, int percent) {
    face.SetBarPosition(page, barId, percent);
    face.SetText(page, labelId, std::to_string(percent) + "%");
}

// Bar at 0, label "0%", range 0..100, in this order.
void ResetPercent(WizardFace& face, WizardPage page, int barId, int labelId) {
    SetPercent(face, page, barId, labelId, 0);
    face.SetBarRange(page, barId, 0, FULL_PERCENT);
}

void Enable(WizardFace& face, std::initializer_list<WizardButton> buttons, bool enabled) {
    for (const WizardButton button : buttons) {
        face.EnableButton(button, enabled);
    }
}

void ShowTransferBar(WizardFace& face) {
    Show(face, WizardPage::Transfer,
         {IDC_TRANSFER_LABEL, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT, IDC_TRANSFER_FIGURES});
    ResetPercent(face, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT);
    // Clears figures left from an earlier run, which would otherwise stay until the first progress
    // event.
    face.SetText(WizardPage::Transfer, IDC_TRANSFER_FIGURES, "");
}

// These two stages share the transfer page's bar and the tracker behind its figures; the burn and
// the read-back use the burn page's bar, which has no figures.
bool OnTheTransferBar(JobStage stage) {
    return stage == JobStage::Download || stage == JobStage::Dump;
}

// The transfer page's own line, below the failure text's place.
void ShowTransferLine(WizardFace& face, const std::string& text) {
    face.SetText(WizardPage::Transfer, IDC_FAILURE_REASON, text);
    face.Show(WizardPage::Transfer, IDC_FAILURE_REASON, !text.empty());
}

}  // namespace

FailureNote FailureNoteOf(const JobFacts& facts) {
    const std::optional<FailureClass> failure = FailureOf(facts);
    if (!failure) {
        return {};
    }
    // Below "Transfer data failed.", a refusal's line says that nothing went out.
    return {RefusedBeforeSending(facts) ? WizardRefusalLine(*failure) : WizardFailureLine(*failure),
            facts.burnStarted};
}

void ShowFailurePath(WizardLogic& wizard, JobKind kind, const FailureNote& note) {
    WizardFace& face = wizard.face();
    const bool upgrade = kind == JobKind::Upgrade;
    if (upgrade) {
        Show(face, WizardPage::Transfer, {IDC_TRANSFER_FAILED});
    }
    if (!note.line.empty()) {
        const WizardPage page = note.onBurnPage ? WizardPage::Burn : WizardPage::Transfer;
        face.SetText(page, IDC_FAILURE_REASON, note.line);
        face.Show(page, IDC_FAILURE_REASON, true);
    }
    face.EnableButton(WizardButton::Back, true);
    Enable(face, {WizardButton::Next, WizardButton::Finish}, false);
    face.EnableButton(WizardButton::Cancel, upgrade);
}

WizardJobView::WizardJobView(WizardLogic& wizard, std::shared_ptr<UiRelay> relay)
    : wizard_(wizard), relay_(std::move(relay)) {}

void WizardJobView::JobStarted(const JobStart& start) {
    facts_.JobStarted(start);
    outputPath_ = start.kind == JobKind::Dump ? start.imagePath : std::string{};
    dumpBytes_ = 0;
}

void WizardJobView::StageStarted(JobStage stage) {
    facts_.StageStarted(stage);
    if (OnTheTransferBar(stage)) {
        tracker_.StageStarted(0, SteadyMs());
        lastPercent_ = 0;
    }
    relay_->Run([stage, &face = wizard_.face()] {
        switch (stage) {
            case JobStage::Connect:
                Show(face, WizardPage::Transfer, {IDC_TEST_PORT_LABEL});
                break;
            case JobStage::CollectInfo:
                Show(face, WizardPage::Transfer, {IDC_COLLECT_INFO_LABEL});
                break;
            case JobStage::Download:
                face.SetText(WizardPage::Transfer, IDC_TRANSFER_LABEL, TEXT_START_DOWNLOADING);
                ShowTransferBar(face);
                break;
            case JobStage::Dump:
                ShowTransferBar(face);  // its label reads "Start Dumping Flash" from the page
                break;
            case JobStage::Burn:
                Show(face, WizardPage::Burn, {IDC_BURN_BAR, IDC_BURN_PERCENT});
                ResetPercent(face, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT);
                break;
            case JobStage::ReadBack:
                // The burn's bar, now for the read-back, below a line that says so.
                Show(face, WizardPage::Burn, {IDC_READ_BACK_NOTICE});
                ResetPercent(face, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT);
                break;
            case JobStage::LoadImage:
            case JobStage::OpenPort:
            case JobStage::SetAddress:
            case JobStage::ReportCheck:
                break;
        }
    });
}

void WizardJobView::WaitingForReceiver(int triesLeft) {
    if (WaitWorthTelling(triesLeft)) {
        relay_->Run([text = WaitingForReceiverText(triesLeft), &face = wizard_.face()] {
            ShowTransferLine(face, text);
        });
    }
}

void WizardJobView::StageSize(JobStage stage, std::uint64_t bytes) {
    if (OnTheTransferBar(stage)) {
        tracker_.StageStarted(bytes, SteadyMs());
    }
    if (stage == JobStage::Dump) {
        dumpBytes_ = bytes;
    }
}

void WizardJobView::StageLineBytes(JobStage stage, std::uint64_t doneBytes,
                                   std::uint64_t totalBytes) {
    if (OnTheTransferBar(stage)) {
        tracker_.LineBytes(doneBytes, totalBytes);
    }
}

void WizardJobView::StageProgress(JobStage stage, int percent) {
    if (OnTheTransferBar(stage)) {
        lastPercent_ = percent;
    }
    const std::string figures =
        OnTheTransferBar(stage) ? ProgressFiguresText(tracker_.At(percent, SteadyMs())) : "";
    relay_->Run([stage, percent, &figures, &face = wizard_.face()] {
        if (stage == JobStage::Burn || stage == JobStage::ReadBack) {
            SetPercent(face, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT, percent);
        } else {
            SetPercent(face, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT, percent);
            face.SetText(WizardPage::Transfer, IDC_TRANSFER_FIGURES, figures);
        }
    });
}

void WizardJobView::StageFinished(JobStage stage) {
    facts_.StageFinished(stage);
    relay_->Run([stage, &face = wizard_.face()] {
        switch (stage) {
            case JobStage::Connect:
                Show(face, WizardPage::Transfer, {IDC_TEST_PORT_DONE});
                ShowTransferLine(face, "");  // the receiver answered: no more waiting
                break;
            case JobStage::CollectInfo:
                Show(face, WizardPage::Transfer, {IDC_COLLECT_INFO_DONE});
                break;
            case JobStage::Download:
                Show(face, WizardPage::Transfer, {IDC_TRANSFER_DONE, IDC_BURN_WARNING});
                face.EnableButton(WizardButton::Next, true);
                break;
            case JobStage::Dump:
                Show(face, WizardPage::Transfer, {IDC_TRANSFER_DONE});
                break;
            case JobStage::LoadImage:
            case JobStage::OpenPort:
            case JobStage::SetAddress:
            case JobStage::Burn:  // its success waits for the checks that follow it
            case JobStage::ReportCheck:
            case JobStage::ReadBack:
                break;
        }
    });
}

void WizardJobView::StageFailed(JobStage stage, const Outcome& outcome) {
    facts_.StageFailed(stage, outcome);
    if (stage == JobStage::Connect) {
        relay_->Run([&face = wizard_.face()] { ShowTransferLine(face, ""); });
    }
    if (OnTheTransferBar(stage)) {
        // Stopped short, the rate and the time left no longer hold; how far it got does.
        relay_->Run([text = StoppedFiguresText(tracker_.At(lastPercent_, SteadyMs())),
                     &face = wizard_.face()] {
            face.SetText(WizardPage::Transfer, IDC_TRANSFER_FIGURES, text);
        });
    }
    if (stage == JobStage::Burn || stage == JobStage::ReportCheck || stage == JobStage::ReadBack) {
        relay_->Run([&wizard = wizard_] { wizard.burnPage().ShowFailure(true); });
    }
}

void WizardJobView::DownloadDone() {
    // Posted, so the worker does not wait for the page change. Posts run in order, so the changes
    // made by StageFinished come first.
    relay_->Post([&wizard = wizard_] { wizard.transferPage().OnDownloadDone(); });
}

void WizardJobView::BurnDone() {
    relay_->Run([basis = SuccessBasisText(facts_.facts().basis), &face = wizard_.face()] {
        face.SetText(WizardPage::Burn, IDC_SUCCESS_BASIS, basis);
        face.Show(WizardPage::Burn, IDC_SUCCESS_BASIS, !basis.empty());
        Show(face, WizardPage::Burn, {IDC_BURN_SUCCESS});
        Enable(face, {WizardButton::Next, WizardButton::Finish}, true);
    });
    relay_->Post([&wizard = wizard_] { wizard.burnPage().OnBurnDone(); });
}

void WizardJobView::JobEnded(JobKind kind, const Outcome& outcome) {
    facts_.JobEnded(kind, outcome);
    const FailureNote note = FailureNoteOf(facts_.facts());
    if (facts_.facts().failedStage == JobStage::LoadImage) {
        // An image the job refused on reading it again is no longer the one the setup page shows.
        relay_->Run([&wizard = wizard_] { wizard.setupPage().ForgetRefusedImage(); });
    }
    if (outcome.succeeded && kind == JobKind::Dump) {
        relay_->Run([text = DumpSavedText(outputPath_, dumpBytes_), &face = wizard_.face()] {
            ShowTransferLine(face, text);
        });
    }
    relay_->Run([kind, succeeded = outcome.succeeded, &note, &wizard = wizard_] {
        WizardFace& face = wizard.face();
        if (!succeeded) {
            ShowFailurePath(wizard, kind, note);
        } else if (kind == JobKind::Dump) {
            Enable(face, {WizardButton::Finish, WizardButton::Back}, true);
            face.EnableButton(WizardButton::Cancel, false);
        }
    });
}

void WizardJobView::ShowMessage(const Message& message) {
    facts_.ShowMessage(message);
    relay_->Run([&, this] { WizardPrompt(wizard_.face()).ShowMessage(message); });
}

bool WizardJobView::AskYesNo(const std::string& text) {
    // Stays false if the relay stops before the question is shown, so a closing wizard counts as
    // No, and that answer is recorded too.
    bool yes = false;
    relay_->Run([&, this] { yes = WizardPrompt(wizard_.face()).AskYesNo(text); });
    facts_.QuestionAnswered(text, yes);
    return yes;
}

}  // namespace stb
