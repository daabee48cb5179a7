// The station's bays, their common start and stop, and the one-at-a-time hand-over of their
// events.
#include "station/station.h"

namespace stb {

// Done and failed are given even when they are zero, the other counts only above zero. With done
// 3, failed 1 and couldNotRun 2 the text is "Receivers done: 3, failed: 1; bays that could not
// run: 2". The image's problem is not part of the text.
std::string TotalsText(const StationTotals& totals) {
    std::string text = "Receivers done: " + std::to_string(totals.done) +
                       ", failed: " + std::to_string(totals.failed);
    if (totals.cancelled > 0) {
        text += ", cancelled: " + std::to_string(totals.cancelled);
    }
    if (totals.noReceiver > 0) {
        text += "; bays without a receiver: " + std::to_string(totals.noReceiver);
    }
    if (totals.couldNotRun > 0) {
        text += "; bays that could not run: " + std::to_string(totals.couldNotRun);
    }
    return text;
}

BayPort ParseBayPort(const std::string& text, std::size_t index) {
    const std::size_t equals = text.find('=');
    // Only the first equals sign splits: "a=b=c" is label "a" and device "b=c". In "=X" no label
    // stands before the sign, so the whole text is the device.
    if (equals != std::string::npos && equals > 0) {
        return {text.substr(0, equals), text.substr(equals + 1)};
    }
    return {"bay" + std::to_string(index + 1), text};
}

Station::Station(const BayJob& job, const std::vector<BayPort>& ports, BayObserver& observer)
    : observer_(observer) {
    for (std::size_t k = 0; k < ports.size(); ++k) {
        // The base is private, so the conversion has to be made here, inside the class;
        // make_unique could not make it.
        BayObserver& self = *this;
        bays_.push_back(std::make_unique<Bay>(k, ports[k].label, ports[k].device, job, self));
    }
}

Station::~Station() {
    // Every bay is asked to stop before the first is waited for, so they wind down together. The
    // mutex and the observer reference still exist here for the last events.
    StopAll();
    JoinAll();
}

void Station::StartAll() {
    for (auto& bay : bays_) {
        bay->Start();
    }
}

void Station::StopAll() {
    for (auto& bay : bays_) {
        bay->RequestStop();
    }
}

void Station::JoinAll() {
    for (auto& bay : bays_) {
        bay->Join();
    }
}

StationTotals Station::totals() const {
    StationTotals totals;
    for (const auto& bay : bays_) {
        // One copy per bay keeps its counts and state in step with each other.
        const BayStatus status = bay->status();
        totals.done += status.done;
        totals.failed += status.failed;
        totals.cancelled += status.cancelled;
        totals.noReceiver += status.state == BayState::NoReceiver ? 1 : 0;
        totals.couldNotRun += IsDeviceTrouble(status.state) ? 1 : 0;
        // The first bay in station order gives the text.
        if (status.state == BayState::ImageLost && totals.imageProblem.empty()) {
            totals.imageProblem = status.imageProblem;
        }
    }
    return totals;
}

void Station::BayEvent(const BayStatus& status, const JobEventRecord& record) {
    // Held through the observer's call as well: this makes the calls come one at a time, and a
    // slow observer holds up the other bays' events.
    std::lock_guard<std::mutex> lock(observerMutex_);
    if (record.event == "image_lost") {
        if (imageLostSaid_) {
            return;  // another bay found it as well: said once
        }
        imageLostSaid_ = true;
        // No bay takes another receiver for an image that is not the one checked.
        for (auto& bay : bays_) {
            bay->EndAfterJob();
        }
    }
    observer_.BayEvent(status, record);
}

}  // namespace stb
