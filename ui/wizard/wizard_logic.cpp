// The wizard's start-up, jobs and close.
#include "ui/wizard/wizard_logic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/clock.h"
#include "ui/wizard/wizard_job_view.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

constexpr std::uint32_t WORKER_STOP_SLICE_MS = 100;
// A cancelled transfer or dump ends at its next block and first sends the abort status; the
// line is cut only after this, within the second the program takes to end.
constexpr std::uint32_t CANCEL_GRACE_MS = 500;

}  // namespace

WizardLogic::WizardLogic(WizardFace& face)
    : face_(face),
      records_(MakeWizardRecords([this](const std::string& note) { ReportRecordNote(note); })),
      setupPage_(face, state_),
      transferPage_(*this),
      burnPage_(*this) {
    state_.currentSpan = 0;
    kit_.AddListener(records_->listener());
}

WizardLogic::~WizardLogic() {
    while (!StopWorker(WORKER_STOP_SLICE_MS)) {
    }
}

PageHandlers& WizardLogic::Page(WizardPage page) {
    switch (page) {
        case WizardPage::Setup:
            break;
        case WizardPage::Transfer:
            return transferPage_;
        case WizardPage::Burn:
            return burnPage_;
    }
    return setupPage_;
}

void WizardLogic::OnSheetCreated() {
    face_.SetWindowTitle(WINDOW_TITLE);
    face_.SetButtonText(WizardButton::Back, BACK_TEXT);
    face_.SetButtonText(WizardButton::Next, NEXT_TEXT);
    face_.SetButtonText(WizardButton::Finish, FINISH_TEXT);
    face_.SetButtonText(WizardButton::Cancel, CANCEL_TEXT);
}

void WizardLogic::PostStartJob() {
    face_.Post([this] {
        if (!closing_) {
            StartWorker(state_.choices.mode);
        }
    });
}

void WizardLogic::RetireWorker() {
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    if (worker_.thread.joinable()) {
        worker_.thread.join();
    }
    worker_ = Worker{};
}

void WizardLogic::ReportRecordNote(const std::string& note) {
    std::fprintf(stderr, "%s: %s\n", APPLICATION_TITLE, note.c_str());
    // Queued to the window thread; the logic joins every worker before it goes.
    face_.Post([this, note] {
        BoxRequest box;
        box.owner = MessageOwner::Sheet;
        box.caption = APPLICATION_TITLE;  // our own box: the program's name, as the application's
        box.text = note;
        box.icon = MessageIcon::Exclamation;
        face_.ShowBoxBeside(box);
    });
}

void WizardLogic::StartWorker(JobKind kind) {
    RetireWorker();
    records_->SetSnText(state_.choices.image.snText);
    // A session of its own; a release, stop or cancel left from the job before does not reach
    // this one.
    kit_.BeginJob(state_);
    cancelAsked_ = false;
    worker_.relay = UiRelay::Create(face_);
    worker_.view = std::make_unique<WizardJobView>(*this, worker_.relay);
    std::promise<void> ended;
    worker_.ended = ended.get_future();
    try {
        // The pages follow the job's events; how it ended needs no look of its own.
        worker_.thread = std::thread(
            [this, kind, view = worker_.view.get(), ended = std::move(ended)]() mutable {
                kit_.RunJob(kind, state_, *view);
                ended.set_value();
            });
    } catch (const std::system_error&) {
        worker_ = Worker{};
        ShowFailurePath(*this, kind);
    }
}

void WizardLogic::OnSuspendWorker() {
    if (state_.choices.mode == JobKind::Upgrade) {
        CancelWorker();
    }
}

void WizardLogic::CancelWorker() {
    if (!WorkerRunning() || cancelAsked_) {
        return;
    }
    kit_.control().RequestCancel();
    cancelAsked_ = true;
    cancelAskedAt_ = TickCount();
}

std::uint32_t WizardLogic::CancelGraceLeft() const {
    if (!cancelAsked_) {
        return 0;
    }
    const std::uint32_t elapsed = TicksSince(cancelAskedAt_);
    return elapsed < CANCEL_GRACE_MS ? CANCEL_GRACE_MS - elapsed : 0;
}

bool WizardLogic::WorkerRunning() const {
    return worker_.ended.valid() &&
           worker_.ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool WizardLogic::StopWorker(std::uint32_t waitMs) {
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    if (!worker_.thread.joinable()) {
        return true;
    }
    const auto waitFor = [this](std::uint32_t ms) {
        return worker_.ended.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    };
    // A worker that has ended leaves the port to the burn page's reboot.
    if (WorkerRunning()) {
        const std::uint32_t grace = std::min(CancelGraceLeft(), waitMs);
        if (grace > 0 && waitFor(grace)) {
            worker_.thread.join();
            return true;
        }
        waitMs -= grace;
        if (CancelGraceLeft() > 0) {
            return false;
        }
        kit_.control().RequestStop();
    }
    if (!waitFor(waitMs)) {
        return false;
    }
    worker_.thread.join();
    return true;
}

void WizardLogic::OnClosing() {
    closing_ = true;
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    CancelWorker();
    StopWorker(0);
}

}  // namespace stb
