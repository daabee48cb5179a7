// One front end's jobs, put together in one place: the control that releases, stops or cancels
// them, a fresh session for each job, the fan-out of each job's events to its face and to the
// listeners the front end adds (the records, a recorder), how the job ended, and what follows a
// job: the reboot after a good burn, and the waits for a device to come back and for a receiver
// to go. The command line, the station's bays and the wizard run their jobs through it.
//
// A front end with a worker thread calls BeginJob on the thread that may stop the job (so that
// a stop or cancel from then on reaches it), then RunJob on the worker; the control may be used
// from any thread meanwhile. One job at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/diagnostic_log.h"
#include "job/device_check.h"
#include "job/job_control.h"
#include "job/job_events.h"
#include "job/job_state.h"
#include "protocol/receiver_session.h"

namespace stb {

// Pause before a device that is not there, or cannot be opened, is tried again, in ms.
inline constexpr std::uint32_t DEVICE_RETRY_MS = 1000;

// How a job ended, as every front end judges what to do next.
struct JobEnd {
    bool succeeded = false;
    std::optional<JobStage> failedStage;
    std::optional<ResultCode> code;

    // The port could not be opened: an adapter unplugged, a wrong name.
    bool PortFailed() const { return failedStage == JobStage::OpenPort; }
    // No receiver was there (FoundNoReceiver): a loop waits on for one.
    bool NoReceiver() const { return !succeeded && FoundNoReceiver(failedStage, code); }
    // The image could not be read again as it was accepted: changed or gone since its check.
    bool ImageLost() const { return failedStage == JobStage::LoadImage; }
};

class JobKit {
  public:
    JobKit();
    ~JobKit();
    JobKit(const JobKit&) = delete;
    JobKit& operator=(const JobKit&) = delete;

    // The diagnostic sink of every job's session from the next BeginJob on.
    void SetLogSink(LogSink sink) { logSink_ = std::move(sink); }
    // A listener of every job's events, heard after the job's face in the order added; before
    // the first job, and it must outlive the kit's jobs.
    void AddListener(JobEvents& listener) { listeners_.push_back(&listener); }

    JobControl& control() { return control_; }
    // The session of the current or last job; null before the first. It stays alive for a
    // reboot even after the next BeginJob has replaced it.
    std::shared_ptr<ReceiverSession> session() const { return session_; }

    // The next job: a session of its own, the control turned to it (a release, stop or cancel
    // left from the job before is forgotten) and the state's transfer flag cleared. On the
    // thread that may stop the job, before the worker runs; a stop asked before this call is
    // not heard by the job, so a front end checks its own stop after it.
    void BeginJob(JobState& state);
    // Runs the job begun, of kind, on the calling thread (a worker's, or the command's own):
    // its events go to face (which answers the question) and then to every listener.
    JobEnd RunJob(JobKind kind, JobState& state, JobEvents& face);

    // After a good burn, once the job has ended: waits REBOOT_PAUSE_MS and reboots the job's
    // receiver through its session. Blocks; a window front end pauses by its own timer and
    // reboots with CloseLink(*session()) off its window's thread.
    void RebootAfterBurn();
    // The job is over for the front end: the kit lets its session go, and with the last holder
    // the port closes, so that the device is free for whatever waits on it next (a check that
    // the receiver has gone). The next BeginJob does the same.
    void EndJob();

  private:
    // How the running job ends, heard after every other listener.
    class EndWatch;

    JobControl control_;
    LogSink logSink_;
    std::vector<JobEvents*> listeners_;
    std::shared_ptr<ReceiverSession> session_;
    std::unique_ptr<EndWatch> endWatch_;
};

// Until device can be opened with the jobs' line settings, starting from check (what was found
// already): told hears each finding while there is trouble, and pause(DEVICE_RETRY_MS) waits
// between tries, returning false when the wait was ended by a stop. False when stopped.
bool AwaitUsableDevice(const std::string& device, DeviceCheck check,
                       const std::function<void(const DeviceCheck&)>& told,
                       const std::function<bool(std::uint32_t ms)>& pause);

}  // namespace stb
