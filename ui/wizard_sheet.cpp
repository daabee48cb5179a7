// The wizard sheet's start-up, jobs and close.
#include "ui/wizard_sheet.h"

#include <chrono>
#include <system_error>

#include "job/job_runner.h"
#include "ui/wizard_texts.h"

namespace stb {
namespace {

// Runs each job on a thread of its own and ends it with the sheet. A queued OnStartJob leads to
// StartWorker, which retires the job before, then sets up session, relay, view and promise ahead
// of the thread that uses them. The future tells whether the job has returned; the thread is
// joined before its Worker is replaced.
constexpr std::uint32_t WORKER_STOP_SLICE_MS = 100;

}  // namespace

WizardSheet::WizardSheet(const QString& caption, QWidget* parent, int startPage)
    : PropertySheet(caption, parent, startPage),
      setupPage_(state_),
      transferPage_(*this),
      burnPage_(*this) {
    AddPage(setupPage_);
    AddPage(transferPage_);
    AddPage(burnPage_);
    state_.currentSpan = 0;
}

WizardSheet::~WizardSheet() {
    // Asks again every 100 ms until the thread is joined; a worker that needs 250 ms ends in the
    // third round.
    while (!StopWorker(WORKER_STOP_SLICE_MS)) {
    }
}

void WizardSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    setWindowTitle(QString::fromLatin1(WINDOW_TITLE));
    Button(WizardButton::Back)->setText(QString::fromLatin1(BACK_TEXT));
    Button(WizardButton::Next)->setText(QString::fromLatin1(NEXT_TEXT));
    Button(WizardButton::Finish)->setText(QString::fromLatin1(FINISH_TEXT));
    Button(WizardButton::Cancel)->setText(QString::fromLatin1(CANCEL_TEXT));
}

void WizardSheet::PostStartJob() {
    QMetaObject::invokeMethod(this, &WizardSheet::OnStartJob, Qt::QueuedConnection);
}

void WizardSheet::OnStartJob() {
    // A start queued before the close can arrive after it and must not begin a job.
    if (closing_) {
        return;
    }
    StartWorker(state_.setup.mode);
}

void WizardSheet::RetireWorker() {
    if (worker_.relay) {
        // Stopped before the join: a worker waiting in Run for this thread, while this thread
        // waits for the worker, would block both.
        worker_.relay->Stop();
    }
    if (worker_.thread.joinable()) {
        worker_.thread.join();
    }
    worker_ = Worker{};
}

void WizardSheet::StartWorker(JobKind kind) {
    RetireWorker();
    // Each job talks to its receiver through a session of its own.
    worker_.session = std::make_shared<ReceiverSession>();
    // A release or stop left from the job before must not reach this one.
    control_.BeginJob(*worker_.session);
    worker_.relay = UiRelay::Create(*this);
    worker_.view = std::make_unique<WizardJobView>(*this, worker_.relay);
    std::promise<void> ended;
    worker_.ended = ended.get_future();
    const JobContext job{state_, *worker_.view, control_, *worker_.session};
    try {
        worker_.thread = std::thread([job, kind, ended = std::move(ended)]() mutable {
            if (kind == JobKind::Upgrade) {
                UpgradeJob(job);
            } else {
                DumpJob(job);
            }
            // Set last, so a ready future means the job has returned and a join is short.
            ended.set_value();
        });
    } catch (const std::system_error&) {
        // Drops the relay, view and future of a thread that never ran, so WorkerRunning gives
        // false.
        worker_ = Worker{};
        ShowFailurePath(*this, kind);
    }
}

void WizardSheet::OnSuspendWorker() {
    if (state_.setup.mode == JobKind::Upgrade) {
        // Waits for nothing; a worker still busy is joined later, by RetireWorker or the
        // destructor.
        StopWorker(0);
    }
}

bool WizardSheet::WorkerRunning() const {
    // Waiting on a future without a state is undefined, so valid() comes first; the zero wait only
    // polls.
    return worker_.ended.valid() &&
           worker_.ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool WizardSheet::StopWorker(std::uint32_t waitMs) {
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    if (!worker_.thread.joinable()) {
        return true;
    }
    // A worker that has ended leaves the port to the burn page's reboot.
    if (WorkerRunning()) {
        control_.RequestStop();
    }
    if (worker_.ended.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) {
        // The thread stays joinable, so the caller can try again.
        return false;
    }
    worker_.thread.join();
    return true;
}

void WizardSheet::OnClosing() {
    closing_ = true;
    StopWorker(0);
}

}  // namespace stb
