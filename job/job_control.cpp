// The burn hand-over and the stop and cancel requests of one job at a time.
#include "job/job_control.h"

namespace stb {

void JobControl::BeginJob(ReceiverSession& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = &session;
    // The flags are cleared under the same lock that sets the session, so a release, stop or
    // cancel left over from an earlier job cannot act on this one.
    released_ = false;
    releaseUsed_ = false;
    stopped_ = false;
    cancelled_ = false;
}

void JobControl::EndJob() {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = nullptr;
}

void JobControl::ReleaseBurn() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // releaseUsed_ stays set after the wait has cleared released_, so a second call in the
        // same job cannot leave a release behind.
        if (releaseUsed_) {
            return;
        }
        releaseUsed_ = true;
        released_ = true;
    }
    changed_.notify_all();
}

bool JobControl::WaitForBurnRelease() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a release or stop that came before the worker
    // got here is not lost.
    changed_.wait(lock, [this] { return released_ || stopped_; });
    // A stop wins: with both flags set the result is false and the burn does not start.
    const bool intoBurn = released_ && !stopped_;
    released_ = false;
    return intoBurn;
}

void JobControl::RequestStop() {
    ReceiverSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        session = session_;
    }
    changed_.notify_all();
    if (session != nullptr) {
        session->Stop();
    }
}

bool JobControl::StopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

// Wakes nobody: the wait for the burn ignores cancelled_, and the flag is seen only when it is
// polled.
void JobControl::RequestCancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
}

bool JobControl::CancelRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

CancelCheck JobControl::MakeCancelCheck() {
    // A stop ends the handshake's tries too, instead of letting them fail one by one.
    return [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_ || stopped_ ? 1 : 0;
    };
}

}  // namespace stb
