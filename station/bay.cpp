// The bay's loop from one receiver to the next, its stop, and how it judges each job's end.
#include "station/bay.h"

#include <chrono>
#include <memory>

#include "job/job_state.h"
#include "job/receiver_presence.h"

namespace stb {

// The face of the bay's jobs: no one stands at a bay to read a box or answer a question, so the
// messages go into the records only and the burn follows the download at once.
class Bay::Face final : public JobEvents {
  public:
    explicit Face(Bay& bay) : bay_(bay) {}
    void ShowMessage(const Message& /*message*/) override {}
    bool AskYesNo(const std::string& /*text*/) override { return bay_.job_.answerYes; }
    void DownloadDone() override { bay_.EnterBurn(); }
    void ReceiverReported(const StbInfo& info) override {
        bay_.lastReport_ = info;
        bay_.reported_ = true;
    }

  private:
    Bay& bay_;
};

Bay::Bay(std::size_t index, std::string label, std::string device, const BayJob& job,
         BayObserver& observer)
    : job_(job),
      observer_(observer),
      face_(std::make_unique<Face>(*this)),
      recorder_([this](const JobEventRecord& record) { OnRecord(record); }) {
    status_.index = index;
    status_.label = std::move(label);
    status_.device = std::move(device);
}

Bay::~Bay() {
    RequestStop();
    Join();
}

bool Bay::Start() {
    if (running_.load()) {
        return false;
    }
    Join();
    if (!recorderAdded_) {
        // After the listeners added before the start: they hear each event before the bay's
        // status moves by it.
        kit_.AddListener(recorder_);
        recorderAdded_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        endAfterJob_ = false;
    }
    running_.store(true);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Bay::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (!burning_) {
            kit_.control().RequestCancel();
        }
    }
    stopSignal_.notify_all();
}

void Bay::EndAfterJob() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endAfterJob_ = true;
        if (!receiverHeld_) {
            // Nothing of a receiver's is under way: the wait for one ends as a stop ends it.
            stopping_ = true;
            kit_.control().RequestCancel();
        }
    }
    stopSignal_.notify_all();
}

void Bay::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

BayStatus Bay::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool Bay::EndingAfterJob() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endAfterJob_;
}

bool Bay::Stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

bool Bay::SleepUnlessStopped(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Bay::Emit(const JobEventRecord& record) {
    observer_.BayEvent(status(), record);
}

void Bay::OnRecord(const JobEventRecord& record) {
    if (record.event == "job_ended") {
        jobEnd_ = record;
    }
    BayStatus copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record.event == "job_started" || record.event == "job_ended") {
            receiverHeld_ = false;
        } else if (record.event == "stage_finished" && record.stage == JobStage::Connect) {
            receiverHeld_ = true;
        }
        ApplyJobEvent(status_, record);
        copy = status_;
    }
    observer_.BayEvent(copy, record);
}

void Bay::EnterBurn() {
    bool intoBurn = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        intoBurn = !stopping_;
        burning_ = intoBurn;
    }
    if (intoBurn) {
        kit_.control().ReleaseBurn();
    } else {
        // Stopped between the download and the burn: the flash is still untouched.
        kit_.control().RequestStop();
    }
}

void Bay::ShowDeviceTrouble(const DeviceCheck& check) {
    const bool absent = check.trouble == DeviceTrouble::Absent;
    const BayState state = absent ? BayState::NoDevice : BayState::Unusable;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_.state == state && status_.deviceProblem == check.reason) {
            return;  // said already
        }
        status_.state = state;
        status_.percent = -1;
        status_.deviceProblem = check.reason;
    }
    JobEventRecord said;
    said.event = absent ? "device_absent" : "device_unusable";
    said.text = absent ? status().device : check.reason;
    Emit(said);
}

bool Bay::AwaitDevice(DeviceCheck check) {
    // Waited for quietly: the first finding, and each change of it, is all the bay says.
    return AwaitUsableDevice(
        status().device, std::move(check),
        [this](const DeviceCheck& found) { ShowDeviceTrouble(found); },
        [this](std::uint32_t ms) { return SleepUnlessStopped(ms); });
}

void Bay::Run() {
    for (;;) {
        // An unplugged adapter is waited for quietly; with --once its absence is the result.
        if (!job_.once && !AwaitDevice(CheckPresence(status().device))) {
            break;
        }
        const Handled handled = RunOneReceiver();
        kit_.EndJob();  // the line is free for the wait until the receiver has gone
        if (handled == Handled::Stopped || handled == Handled::Cancelled ||
            handled == Handled::ImageLost || job_.once || EndingAfterJob()) {
            break;
        }
        if (handled == Handled::NoDevice) {
            if (!AwaitDevice(deviceCheck_)) {
                break;
            }
            continue;
        }
        if (handled == Handled::Empty) {
            continue;
        }
        // After a good burn the receiver's report tells it from the next box; a failed one, left
        // in its boot loader, is waited for until it goes.
        const bool done = handled == Handled::Done && reported_;
        ReceiverSession session;
        if (AwaitReceiverGone(
                session, status().device, [this] { return Stopping(); },
                done ? &lastReport_ : nullptr) == ReceiverLeave::Stopped) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A device or an image that could not be used is the bay's last word; with --once so is
        // its one receiver's result, or that none came, and so is the result of the job a bay
        // was ended after.
        const BayState last = status_.state;
        const bool kept = IsDeviceTrouble(last) || last == BayState::ImageLost ||
                          (endAfterJob_ && IsResult(last)) ||
                          (job_.once && (IsResult(last) || last == BayState::NoReceiver));
        if (!kept) {
            status_.state = BayState::Stopped;
        }
        status_.percent = -1;
    }
    JobEventRecord ended;
    ended.event = "bay_ended";
    Emit(ended);
    running_.store(false);
}

Bay::Handled Bay::RunOneReceiver() {
    auto state = std::make_unique<JobState>();
    state->choices.image = job_.image;
    state->choices.portDevice = status().device;
    state->chunkTable = job_.table;
    state->writeBootLoader = job_.writeBootLoader;
    state->choices.readBack = job_.readBack;

    kit_.BeginJob(*state);
    if (Stopping()) {
        return Handled::Stopped;  // asked before this job's control could hear it
    }
    jobEnd_ = JobEventRecord{};
    reported_ = false;
    const JobEnd end = kit_.RunJob(JobKind::Upgrade, *state, *face_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        burning_ = false;
    }
    if (end.succeeded) {
        kit_.RebootAfterBurn();
        Settle(Handled::Done);
        return Handled::Done;
    }
    // A stop that cut a receiver's job short cancelled it, as its record says; one that ended
    // the wait for a receiver ended nothing of a receiver's.
    const bool reached = !NeverReachedReceiver(end.failedStage, end.code);
    if (end.code == RC_USER_CANCELED || (Stopping() && !reached)) {
        const Handled handled = reached ? Handled::Cancelled : Handled::Stopped;
        Settle(handled);
        return handled;
    }
    if (end.ImageLost()) {
        Settle(Handled::ImageLost);
        return Handled::ImageLost;
    }
    if (end.PortFailed()) {
        deviceCheck_ = ExplainOpenFailure(status().device, kit_.session()->port().LastOpenError());
        Settle(Handled::NoDevice);
        return Handled::NoDevice;
    }
    const Handled handled = end.NoReceiver() ? Handled::Empty : Handled::Failed;
    Settle(handled);
    return handled;
}

void Bay::Settle(Handled handled) {
    JobEventRecord result = jobEnd_;
    result.event = "result";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.percent = -1;
        switch (handled) {
            case Handled::Done:
                status_.state = BayState::Done;
                ++status_.done;
                status_.lastResult = result.text;
                break;
            case Handled::Failed:
                status_.state = BayState::Failed;
                ++status_.failed;
                status_.lastResult = result.text;
                break;
            case Handled::Cancelled:
                status_.state = BayState::Stopped;
                ++status_.cancelled;
                status_.lastResult = result.text;
                break;
            case Handled::Empty:
                // No receiver: nothing to report, and the last one's result stays shown.
                status_.state = job_.once                 ? BayState::NoReceiver
                                : IsResult(status_.state) ? status_.state
                                                          : BayState::Waiting;
                return;
            case Handled::ImageLost:
                // No receiver was reached: nothing counted, the reason shown in its place.
                status_.state = BayState::ImageLost;
                status_.imageProblem = result.text;
                result.event = "image_lost";
                break;
            case Handled::NoDevice:
                break;
            case Handled::Stopped:
                status_.state = BayState::Stopped;
                return;
        }
    }
    if (handled == Handled::NoDevice) {
        ShowDeviceTrouble(deviceCheck_);
        return;
    }
    Emit(result);
}

}  // namespace stb
