// The wizard sheet: the three pages, the job state they and the workers share, the burn
// hand-over and the worker of the current job. It owns each worker's thread for the worker's
// whole life; closing the wizard cancels the worker (a packet receiver hears the abort), then
// stops it, so that it sends nothing more and touches no window.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "job/job_control.h"
#include "job/job_state.h"
#include "records/records_listener.h"
#include "ui/qt/burn_page.h"
#include "ui/qt/property_sheet.h"
#include "ui/qt/setup_page.h"
#include "ui/qt/transfer_page.h"
#include "ui/qt/wizard_job_view.h"

namespace stb {

class WizardSheet : public PropertySheet {
  public:
    WizardSheet(const QString& caption, QWidget* parent, int startPage);
    ~WizardSheet() override;
    WizardSheet(const WizardSheet&) = delete;
    WizardSheet& operator=(const WizardSheet&) = delete;

    JobState& state() { return state_; }
    JobControl& control() { return control_; }
    // The session of the current or last job; null before the first. The burn page reboots
    // the receiver through it once the job has ended.
    std::shared_ptr<ReceiverSession> session() const { return worker_.session; }
    SetupPage& setupPage() { return setupPage_; }
    TransferPage& transferPage() { return transferPage_; }
    BurnPage& burnPage() { return burnPage_; }

    // The transfer page asks for a job; it starts once the current event is done.
    void PostStartJob();
    // Starts the worker of the mode in force.
    void OnStartJob();
    // Cancel after a chunk transfer began: the worker is stopped (it is never left suspended),
    // after the grace that lets its transfer tell a packet receiver to stop.
    void OnSuspendWorker();

    // Stops the current worker and waits up to waitMs for it to end; true when none runs. After
    // a cancel the line is cut only once the cancel's grace is over.
    bool StopWorker(std::uint32_t waitMs);
    // True while a worker thread has not yet ended.
    bool WorkerRunning() const;

  protected:
    void OnInitDialog() override;
    void OnClosing() override;

  private:
    // A job's record could not be kept: said in a box that waits beside the pages, so that the
    // job's own ending goes on (any thread).
    void ReportRecordNote(const std::string& note);

    struct Worker {
        std::shared_ptr<ReceiverSession> session;
        std::shared_ptr<UiRelay> relay;
        std::unique_ptr<WizardJobView> view;
        std::unique_ptr<JobEventFanOut> events;  // the view, then the records
        std::thread thread;
        std::future<void> ended;
    };

    void StartWorker(JobKind kind);
    // The earlier job is over for the windows: drop its remaining effects and join it.
    void RetireWorker();
    // Asks the running worker to end through its cancel check, which tells a packet receiver.
    void CancelWorker();
    // What of the cancel's grace is left, in ms; 0 when no cancel was asked.
    std::uint32_t CancelGraceLeft() const;

    JobState state_;
    JobControl control_;
    // Hears one worker at a time; its records go where the settings beside them say.
    records::RecordsListener records_;
    SetupPage setupPage_;
    TransferPage transferPage_;
    BurnPage burnPage_;
    Worker worker_;
    bool closing_ = false;
    bool cancelAsked_ = false;
    std::uint32_t cancelAskedAt_ = 0;  // TickCount() of the cancel
};

}  // namespace stb
