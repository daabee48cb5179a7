// The hand-over between the wizard (or the command line) and the one worker that runs a job:
// the release into the burn, a stop when the wizard closes, and a cancel of a transfer or dump
// from the command line. Thread-safe; one object serves job after job, one job at a time.
#pragma once

#include <condition_variable>
#include <mutex>

#include "common/callbacks.h"
#include "protocol/receiver_session.h"

namespace stb {

class JobControl {
  public:
    // A worker starts on session: an earlier job's release and stop are forgotten, and a stop
    // from now on ends this session's line waits. The session outlives the job.
    void BeginJob(ReceiverSession& session);

    // The job's session is going away: a stop from now on reaches no line.
    void EndJob();

    // The burn page became current; releases the worker's wait at most once per job.
    void ReleaseBurn();
    // Blocks until ReleaseBurn or RequestStop; true when released into the burn.
    bool WaitForBurnRelease();

    // The wizard is closing: wakes a worker waiting for the burn and ends its session's line
    // waits at once, so the worker sends nothing more and ends through its failure path.
    void RequestStop();
    bool StopRequested() const;

    // A cancel from the command line: the running transfer or dump stops through its cancel
    // check (the packet protocol then tells the receiver). The burn is never cancelled.
    void RequestCancel();
    bool CancelRequested() const;

    // The cancel check handed to the commands: 1 once RequestCancel was called in this job.
    CancelCheck MakeCancelCheck();

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool releaseUsed_ = false;
    bool stopped_ = false;
    bool cancelled_ = false;
    ReceiverSession* session_ = nullptr;
};

}  // namespace stb
