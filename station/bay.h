// One bay of a station: a serial port with its own session, control and worker thread that waits
// for a receiver (the handshake tried again and again), upgrades it, shows the result, waits for
// it to leave and then for the next one. A bay shares nothing with the other bays but the image
// settings it copies and the observer it reports to, so its trouble stays its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/diagnostic_log.h"
#include "image/chunk_table.h"
#include "image/image_acceptance.h"
#include "job/device_check.h"
#include "job/job_event_record.h"
#include "job/job_kit.h"
#include "station/bay_status.h"

namespace stb {

// What every bay does with each receiver: the image checked once, the Upgrade Type taken.
struct BayJob {
    ImageChoice image;  // as its acceptance and the type choice left it
    ChunkTable table;
    bool writeBootLoader = false;
    bool readBack = false;   // after the burn, the written flash read back and compared
    bool answerYes = false;  // the block-list question, which no one is there to answer
    bool once = false;       // one receiver, then the bay ends (an empty bay has no receiver)
};

class BayObserver {
  public:
    virtual ~BayObserver() = default;
    // A bay's event with its status after it: the job's own events, and the bay's "result"
    // after each receiver, "device_absent" (text: the device) and "device_unusable" (text: what
    // is wrong with it) when its device cannot be used, "image_lost" (text: what the job found)
    // when the image changed or went away since it was checked, which ends the bay, and
    // "bay_ended" when its loop is over. From the bay's thread.
    virtual void BayEvent(const BayStatus& status, const JobEventRecord& record) = 0;
};

class Bay {
  public:
    Bay(std::size_t index, std::string label, std::string device, const BayJob& job,
        BayObserver& observer);
    ~Bay();
    Bay(const Bay&) = delete;
    Bay& operator=(const Bay&) = delete;

    // Further listeners of every job's events (a log of jobs); before the first Start, and they
    // must outlive the bay. Called on the bay's thread.
    void AddListener(JobEvents& listener) { kit_.AddListener(listener); }
    // The diagnostic sink of every job's session (a view that counts retries); before the first
    // Start. Called on the bay's thread.
    void SetLogSink(LogSink sink) { kit_.SetLogSink(std::move(sink)); }

    // Starts the bay's worker; false when it is still running.
    bool Start();
    // Stops the bay safely from any thread: a wait or transfer ends at its next step, a burn
    // carries on to its end and its receiver is rebooted. Returns at once; Join waits.
    void RequestStop();
    // Ends the bay after the job it is in, from any thread: a wait for a receiver ends at once,
    // a receiver being handled is seen to its end (its burn, check and reboot), and no receiver
    // is taken after it; the bay keeps its last result. Returns at once; Join waits.
    void EndAfterJob();
    void Join();
    bool running() const { return running_.load(); }

    BayStatus status() const;

  private:
    enum class Handled { Done, Failed, Cancelled, Empty, NoDevice, ImageLost, Stopped };
    class Face;

    void Run();
    Handled RunOneReceiver();
    // Shows what check found wrong with the bay's device and tries it again until it can be
    // opened; false when stopped first.
    bool AwaitDevice(DeviceCheck check);
    // The bay's state and line say what check found, and the observer hears it once.
    void ShowDeviceTrouble(const DeviceCheck& check);
    void OnRecord(const JobEventRecord& record);
    // The download is done: into the burn, unless the bay is stopping.
    void EnterBurn();
    void Settle(Handled handled);
    void Emit(const JobEventRecord& record);
    bool Stopping() const;
    bool EndingAfterJob() const;
    bool SleepUnlessStopped(std::uint32_t ms);

    BayJob job_;
    BayObserver& observer_;
    JobKit kit_;
    std::unique_ptr<Face> face_;
    // Moves the bay's status by each event, after every other listener has heard it.
    JobEventRecorder recorder_;
    bool recorderAdded_ = false;

    mutable std::mutex mutex_;
    std::condition_variable stopSignal_;
    BayStatus status_;
    bool stopping_ = false;
    bool burning_ = false;
    bool endAfterJob_ = false;
    bool receiverHeld_ = false;  // the running job's handshake was answered

    // The bay's thread alone: how the running job went.
    JobEventRecord jobEnd_;
    DeviceCheck deviceCheck_;  // why the last job could not open the device
    StbInfo lastReport_{};     // the receiver's last report in the running or last job
    bool reported_ = false;

    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace stb
