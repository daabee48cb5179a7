// Bays of a station against simulated receivers in one process: every bay brings its own
// receiver to the right flash, one bay's silent receiver or vanished device leaves the others
// alone, a bay on a bench of boxes upgrades each box once and waits for the next, and a bay
// whose adapter is unplugged waits for it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "station/station.h"
#include "tests/station/station_fixture.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

constexpr std::uint32_t UPGRADE_WAIT_MS = 60000;
constexpr std::uint32_t TRANSFER_PACE_BAUD = 115200;  // keeps a transfer going for minutes

// Keeps every bay's latest status and its records, and lets the test wait for a condition.
class StationRecorder final : public BayObserver {
  public:
    void BayEvent(const BayStatus& status, const JobEventRecord& /*record*/) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (latest_.size() <= status.index) {
            latest_.resize(status.index + 1);
        }
        latest_[status.index] = status;
        changed_.notify_all();
    }

    // Waits until condition holds for the statuses (indexed by bay); false on the time-out.
    bool WaitUntil(const std::function<bool(const std::vector<BayStatus>&)>& condition,
                   std::uint32_t timeoutMs = UPGRADE_WAIT_MS) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return condition(latest_); });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BayStatus> latest_;
};

bool Has(const std::vector<BayStatus>& bays, std::size_t index,
         const std::function<bool(const BayStatus&)>& condition) {
    return index < bays.size() && condition(bays[index]);
}

TEST_F(StationTest, FourBaysOfBothGenerationsEachBringTheirOwnReceiverToTheImage) {
    const BayJob job = AllcodeJob(true);
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers;
    std::vector<BayPort> ports;
    for (sim::Generation generation : {sim::Generation::Packet, sim::Generation::Echo,
                                       sim::Generation::Packet, sim::Generation::Echo}) {
        receivers.push_back(std::make_unique<SimulatedReceiver>(ReceiverOptions(generation)));
        ports.push_back(ParseBayPort(receivers.back()->device(), ports.size()));
    }
    StationRecorder recorder;
    Station station(job, ports, recorder);
    station.StartAll();
    station.JoinAll();

    for (std::size_t k = 0; k < receivers.size(); ++k) {
        const BayStatus status = station.bay(k).status();
        EXPECT_EQ(status.label, "bay" + std::to_string(k + 1));
        EXPECT_EQ(status.state, BayState::Done) << status.lastResult;
        EXPECT_EQ(status.done, 1U);
        EXPECT_EQ(receivers[k]->sim->burnCount(), 1);
        EXPECT_TRUE(receivers[k]->sim->Flash() == Upgraded(*receivers[k])) << "bay " << k;
    }
    EXPECT_EQ(station.totals().done, 4U);
    EXPECT_EQ(station.totals().failed, 0U);
}

TEST_F(StationTest, ASilentReceiverAndAVanishedDeviceLeaveTheOtherBaysUpgradesAlone) {
    const BayJob job = AllcodeJob(false);
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo));
    PtyPair silent;  // a line with nothing listening at its far end
    auto vanishing = std::make_unique<SimulatedReceiver>(
        ReceiverOptions(sim::Generation::Packet, TRANSFER_PACE_BAUD));
    const std::vector<BayPort> ports = {{"packet", packet.device()},
                                        {"silent", silent.slavePath()},
                                        {"vanishing", vanishing->device()},
                                        {"echo", echo.device()}};
    StationRecorder recorder;
    Station station(job, ports, recorder);
    station.StartAll();

    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 2, [](const BayStatus& s) {
            return s.state == BayState::Downloading && s.percent >= 1;
        });
    }));
    vanishing.reset();  // the adapter is pulled in the middle of the transfer
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        const auto doneOnce = [](const BayStatus& s) { return s.done == 1; };
        return Has(bays, 0, doneOnce) && Has(bays, 3, doneOnce) &&
               Has(bays, 2, [](const BayStatus& s) { return s.failed == 1; });
    }));
    station.StopAll();
    station.JoinAll();

    EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
    EXPECT_TRUE(echo.sim->Flash() == Upgraded(echo));
    for (std::size_t good : {0U, 3U}) {
        EXPECT_EQ(station.bay(good).status().failed, 0U);
    }
    const BayStatus quiet = station.bay(1).status();
    EXPECT_EQ(quiet.done + quiet.failed, 0U) << "an empty bay waits, it does not fail";
    EXPECT_EQ(quiet.state, BayState::Stopped);
    const BayStatus pulled = station.bay(2).status();
    EXPECT_EQ(pulled.done, 0U);
    EXPECT_EQ(pulled.failed, 1U);
    EXPECT_FALSE(pulled.lastResult.empty());
}

TEST_F(StationTest, ABayOnABenchOfBoxesUpgradesEachBoxOnceAndWaitsForTheNext) {
    const BayJob job = AllcodeJob(false);
    sim::SimOptions options = ReceiverOptions(sim::Generation::Packet);
    options.nextBoxAfterMs = 2000;  // the technician swaps the box
    SimulatedReceiver bench(options);
    StationRecorder recorder;
    Station station(job, {{"bench", bench.device()}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 2; });
    }));
    station.StopAll();
    station.JoinAll();

    EXPECT_EQ(bench.sim->burnCount(), 2) << "each box is burned once";
    EXPECT_GE(bench.sim->boxCount(), 2);
    EXPECT_EQ(station.bay(0).status().failed, 0U);
    EXPECT_TRUE(bench.sim->Flash() == Upgraded(bench)) << "every box leaves the factory alike";
}

TEST_F(StationTest, ABayWhoseAdapterIsUnpluggedWaitsForItAndThenUpgradesItsReceiver) {
    const BayJob job = AllcodeJob(false);
    const std::string stableName = dir_.File("usb-adapter-port0");  // as under /dev/serial/by-id
    StationRecorder recorder;
    Station station(job, {{"late", stableName}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.state == BayState::Waiting; });
    }));

    SimulatedReceiver receiver(ReceiverOptions(sim::Generation::Echo));  // plugged in
    std::filesystem::create_symlink(receiver.device(), stableName);
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 1; });
    }));
    station.StopAll();
    station.JoinAll();
    EXPECT_EQ(station.bay(0).status().failed, 0U) << "an absent adapter is waited for, not failed";
    EXPECT_TRUE(receiver.sim->Flash() == Upgraded(receiver));
}

}  // namespace
}  // namespace stb::test
