// A front end's jobs through one kit: each job's session and fan-out, its end, the reboot after a
// good burn and the wait for a usable device.
#include "job/job_kit.h"

#include "common/clock.h"
#include "job/job_runner.h"
#include "protocol/stb_commands.h"

namespace stb {

class JobKit::EndWatch final : public JobListener {
  public:
    void Forget() { end_ = JobEnd{}; }
    void StageFailed(JobStage stage, const Outcome& /*outcome*/) override {
        end_.failedStage = stage;
    }
    void JobEnded(JobKind /*kind*/, const Outcome& outcome) override {
        end_.succeeded = outcome.succeeded;
        end_.code = outcome.code;
    }
    const JobEnd& end() const { return end_; }

  private:
    JobEnd end_;
};

JobKit::JobKit() : endWatch_(std::make_unique<EndWatch>()) {}

JobKit::~JobKit() = default;

void JobKit::BeginJob(JobState& state) {
    auto next = std::make_shared<ReceiverSession>(logSink_);
    state.transferStarted.store(false);
    // The control leaves the earlier session before the kit lets it go.
    control_.BeginJob(*next);
    session_ = std::move(next);
}

JobEnd JobKit::RunJob(JobKind kind, JobState& state, JobEvents& face) {
    JobEventFanOut events(face);
    for (JobEvents* listener : listeners_) {
        events.Add(*listener);
    }
    events.Add(*endWatch_);
    endWatch_->Forget();
    const JobContext job{state, events, control_, *session_};
    try {
        switch (kind) {
            case JobKind::Upgrade:
                UpgradeJob(job);
                break;
            case JobKind::Dump:
                DumpJob(job);
                break;
            case JobKind::Verify:
                VerifyJob(job);
                break;
        }
    } catch (...) {
        // The stages catch their own; what is left threw between them, in a listener. Nothing
        // leaves the caller's thread: the job has failed, and its face is told so if it can be.
        endWatch_->JobEnded(kind, Outcome::Refusal());
        try {
            face.JobEnded(kind, Outcome::Refusal());
        } catch (...) {
            // The face itself throws: the failed end stays the kit's answer.
        }
    }
    return endWatch_->end();
}

void JobKit::RebootAfterBurn() {
    SleepMs(REBOOT_PAUSE_MS);
    CloseLink(*session_);
}

void JobKit::EndJob() {
    control_.EndJob();
    session_.reset();
}

bool AwaitUsableDevice(const std::string& device, DeviceCheck check,
                       const std::function<void(const DeviceCheck&)>& told,
                       const std::function<bool(std::uint32_t ms)>& pause) {
    while (check.trouble != DeviceTrouble::None) {
        if (told) {
            told(check);
        }
        if (!pause(DEVICE_RETRY_MS)) {
            return false;
        }
        check = CheckDevice(device);
    }
    return true;
}

}  // namespace stb
