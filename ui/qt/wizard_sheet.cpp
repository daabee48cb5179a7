// The wizard sheet's start-up, jobs and close.
#include "ui/qt/wizard_sheet.h"

#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "build_info.h"
#include "common/clock.h"
#include "job/job_messages.h"
#include "job/job_runner.h"
#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

constexpr std::uint32_t WORKER_STOP_SLICE_MS = 100;
// A cancelled transfer or dump ends at its next block and first sends the abort status; the
// line is cut only after this, within the second the program takes to end.
constexpr std::uint32_t CANCEL_GRACE_MS = 500;

}  // namespace

WizardSheet::WizardSheet(const QString& caption, QWidget* parent, int startPage)
    : PropertySheet(caption, parent, startPage),
      records_({}, {"stbflash-wizard", BUILD_VERSION, "", ""},
               [this](const std::string& note) { ReportRecordNote(note); }),
      setupPage_(state_),
      transferPage_(*this),
      burnPage_(*this) {
    AddPage(setupPage_);
    AddPage(transferPage_);
    AddPage(burnPage_);
    state_.currentSpan = 0;
}

WizardSheet::~WizardSheet() {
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
    if (closing_) {
        return;
    }
    StartWorker(state_.choices.mode);
}

void WizardSheet::RetireWorker() {
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    if (worker_.thread.joinable()) {
        worker_.thread.join();
    }
    worker_ = Worker{};
}

void WizardSheet::ReportRecordNote(const std::string& note) {
    std::fprintf(stderr, "stbflash-wizard: %s\n", note.c_str());
    // Queued to the sheet's thread; the sheet joins every worker before it goes.
    QMetaObject::invokeMethod(
        this,
        [this, note] {
            auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(CAPTION_WARNING),
                                        QString::fromStdString(note), QMessageBox::Ok, this);
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        },
        Qt::QueuedConnection);
}

void WizardSheet::StartWorker(JobKind kind) {
    RetireWorker();
    // Each job talks to its receiver through a session of its own.
    worker_.session = std::make_shared<ReceiverSession>();
    // A release, stop or cancel left from the job before must not reach this one.
    control_.BeginJob(*worker_.session);
    cancelAsked_ = false;
    worker_.relay = UiRelay::Create(*this);
    worker_.view = std::make_unique<WizardJobView>(*this, worker_.relay);
    worker_.events = std::make_unique<JobEventFanOut>(*worker_.view);
    records_.SetSnText(state_.choices.image.snText);
    worker_.events->Add(records_);
    std::promise<void> ended;
    worker_.ended = ended.get_future();
    const JobContext job{state_, *worker_.events, control_, *worker_.session};
    try {
        worker_.thread = std::thread([job, kind, ended = std::move(ended)]() mutable {
            if (kind == JobKind::Upgrade) {
                UpgradeJob(job);
            } else {
                DumpJob(job);
            }
            ended.set_value();
        });
    } catch (const std::system_error&) {
        worker_ = Worker{};
        ShowFailurePath(*this, kind);
    }
}

void WizardSheet::OnSuspendWorker() {
    if (state_.choices.mode == JobKind::Upgrade) {
        CancelWorker();
    }
}

void WizardSheet::CancelWorker() {
    if (!WorkerRunning() || cancelAsked_) {
        return;
    }
    control_.RequestCancel();
    cancelAsked_ = true;
    cancelAskedAt_ = TickCount();
}

std::uint32_t WizardSheet::CancelGraceLeft() const {
    if (!cancelAsked_) {
        return 0;
    }
    const std::uint32_t elapsed = TicksSince(cancelAskedAt_);
    return elapsed < CANCEL_GRACE_MS ? CANCEL_GRACE_MS - elapsed : 0;
}

bool WizardSheet::WorkerRunning() const {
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
        control_.RequestStop();
    }
    if (!waitFor(waitMs)) {
        return false;
    }
    worker_.thread.join();
    return true;
}

void WizardSheet::OnClosing() {
    closing_ = true;
    if (worker_.relay) {
        worker_.relay->Stop();
    }
    CancelWorker();
    StopWorker(0);
}

}  // namespace stb
