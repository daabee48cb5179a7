// A station: one bay per port, all running the same upgrade, each on its own thread. The
// station starts and stops them, hands their events to one observer one at a time, and counts
// what they have done. Nothing here knows how the bays are shown.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "station/bay.h"

namespace stb {

struct BayPort {
    std::string label;
    std::string device;
};

// "LABEL=DEVICE", or DEVICE alone, which is labelled "bay" and its place counted from 1.
BayPort ParseBayPort(const std::string& text, std::size_t index);

// What a device name leads to, so that two names of one device (./X, a link to X; on Windows
// COM7, com7 and \\.\COM7) compare equal; the name itself, made absolute, where it leads
// nowhere.
std::string DeviceIdentity(const std::string& device);

struct StationTotals {
    unsigned done = 0;
    unsigned failed = 0;
    unsigned cancelled = 0;    // receivers whose job a stop cut short
    unsigned noReceiver = 0;   // bays that ended (--once) without a receiver
    unsigned couldNotRun = 0;  // bays whose device is not there or cannot be used
    // The image changed or went away while the station ran: what the job that found it was told
    // of the image; empty while the image holds.
    std::string imageProblem;
};

// "Receivers done: N, failed: M", ", cancelled: K" where a stop cut jobs short, and after it the
// bays without a receiver and those that could not run where there are any, as every view of a
// station gives its totals.
std::string TotalsText(const StationTotals& totals);

class Station final : private BayObserver {
  public:
    // observer hears every bay's events, one call at a time; it must outlive the station.
    Station(const BayJob& job, const std::vector<BayPort>& ports, BayObserver& observer);
    ~Station() override;

    std::size_t size() const { return bays_.size(); }
    Bay& bay(std::size_t index) { return *bays_[index]; }
    const Bay& bay(std::size_t index) const { return *bays_[index]; }

    // Every bay starts. A bay that finds the image changed or gone ends, every other bay ends
    // after the job it is in, and the observer hears that bay's "image_lost" once.
    void StartAll();
    // Every bay stops safely (a burn carries on to its end); returns at once.
    void StopAll();
    void JoinAll();
    StationTotals totals() const;

  private:
    void BayEvent(const BayStatus& status, const JobEventRecord& record) override;

    BayObserver& observer_;
    std::mutex observerMutex_;
    bool imageLostSaid_ = false;  // under observerMutex_
    std::vector<std::unique_ptr<Bay>> bays_;
};

}  // namespace stb
