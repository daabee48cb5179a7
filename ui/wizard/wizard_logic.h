// The wizard as its faces see it: the three pages' logic, the job state they and the workers
// share, and the worker of the current job. A face creates one WizardLogic over itself, builds
// the sheet with the pages Setup, Transfer and Burn (in this order, Setup current at the start),
// passes each page's events to Page(...), and tells OnSheetCreated and OnClosing.
//
// The logic owns each worker's thread for the worker's whole life; closing the wizard cancels
// the worker (a packet receiver hears the abort), then stops it, so that it sends nothing more
// and touches no window. A worker's events reach the pages through the face's Post.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "job/job_kit.h"
#include "job/job_state.h"
#include "ui/wizard/burn_page_logic.h"
#include "ui/wizard/setup_page_logic.h"
#include "ui/wizard/transfer_page_logic.h"
#include "ui/wizard/ui_relay.h"
#include "ui/wizard/wizard_face.h"
#include "ui/wizard/wizard_records.h"

namespace stb {

// How long the program, once the wizard has closed, waits for a stopped worker before it ends
// without it.
inline constexpr std::uint32_t WORKER_STOP_WAIT_MS = 800;

class WizardJobView;

class WizardLogic {
  public:
    // Calls nothing on face yet: the face may still be under construction.
    explicit WizardLogic(WizardFace& face);
    // Waits for the current worker to end.
    ~WizardLogic();
    WizardLogic(const WizardLogic&) = delete;
    WizardLogic& operator=(const WizardLogic&) = delete;

    WizardFace& face() { return face_; }
    PageHandlers& Page(WizardPage page);
    SetupPageLogic& setupPage() { return setupPage_; }
    TransferPageLogic& transferPage() { return transferPage_; }
    BurnPageLogic& burnPage() { return burnPage_; }

    // The sheet's window exists and its start page is current: the title and button texts.
    void OnSheetCreated();
    // The sheet closes (Finish or Cancel): the worker is cancelled, then stopped.
    void OnClosing();

    JobState& state() { return state_; }
    JobControl& control() { return kit_.control(); }
    // The session of the current or last job; null before the first. The burn page reboots
    // the receiver through it once the job has ended.
    std::shared_ptr<ReceiverSession> session() const { return kit_.session(); }

    // The transfer page asks for a job; it starts once the current event is done.
    void PostStartJob();
    // Cancel after a chunk transfer began: the worker is stopped (it is never left suspended),
    // after the grace that lets its transfer tell a packet receiver to stop.
    void OnSuspendWorker();
    // Stops the current worker and waits up to waitMs for it to end; true when none runs. After
    // a cancel the line is cut only once the cancel's grace is over.
    bool StopWorker(std::uint32_t waitMs);
    // True while a worker thread has not yet ended.
    bool WorkerRunning() const;

  private:
    struct Worker {
        std::shared_ptr<UiRelay> relay;
        std::unique_ptr<WizardJobView> view;  // the job's face; the records hear it after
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
    // A job's record could not be kept: said in a box that waits beside the pages, so that the
    // job's own ending goes on (any thread).
    void ReportRecordNote(const std::string& note);

    WizardFace& face_;
    JobState state_;
    // Hears one worker at a time.
    std::unique_ptr<WizardRecords> records_;
    // Each job's session, control and events; its jobs run on the worker thread.
    JobKit kit_;
    SetupPageLogic setupPage_;
    TransferPageLogic transferPage_;
    BurnPageLogic burnPage_;
    Worker worker_;
    bool closing_ = false;
    bool cancelAsked_ = false;
    std::uint32_t cancelAskedAt_ = 0;  // TickCount() of the cancel
};

}  // namespace stb
