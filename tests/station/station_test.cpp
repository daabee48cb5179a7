// Bays of a station against simulated receivers in one process: every bay brings its own
// receiver to the right flash, one bay's silent receiver or vanished device leaves the others
// alone, a bay on a bench of boxes upgrades each box once and shows its result until the next
// answers, a bay whose adapter is unplugged says so and waits for it, and a bay whose device
// cannot carry a line says why, counts no receiver and waits until it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/station.h"
#include "tests/station/station_fixture.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

// An upgrade's whole time on a crowded host under ThreadSanitizer, with room to spare.
constexpr std::uint32_t UPGRADE_WAIT_MS = 180000;
constexpr std::uint32_t TRANSFER_PACE_BAUD = 115200;  // keeps a transfer going for minutes
// The echo receiver's trace of a report asked for, and of its reboot.
constexpr const char* REPORT_ASKED = "CMD version";
constexpr const char* REBOOTED = "NOTE reboot";

// Keeps every bay's latest status, the states it went through and the bay's own events, and
// lets the test wait for a condition.
class StationRecorder final : public BayObserver {
  public:
    void BayEvent(const BayStatus& status, const JobEventRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (latest_.size() <= status.index) {
            latest_.resize(status.index + 1);
            states_.resize(status.index + 1);
            bayEvents_.resize(status.index + 1);
        }
        latest_[status.index] = status;
        std::vector<BayState>& states = states_[status.index];
        if (states.empty() || states.back() != status.state) {
            states.push_back(status.state);
        }
        if (record.event == "device_absent" || record.event == "device_unusable" ||
            record.event == "result") {
            bayEvents_[status.index].push_back(std::string(record.event) + " " + record.text);
        }
        changed_.notify_all();
    }

    // The states the bay went through, each change once.
    std::vector<BayState> States(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < states_.size() ? states_[index] : std::vector<BayState>();
    }
    // The bay's results and what it said of its device, in order.
    std::vector<std::string> BayEvents(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < bayEvents_.size() ? bayEvents_[index] : std::vector<std::string>();
    }

    // Every bay's latest status in a line, for a wait that ran out.
    std::string Latest() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        for (const BayStatus& s : latest_) {
            out += "\n  " + s.label + ": " + std::string(BayStateName(s.state)) + ", done " +
                   std::to_string(s.done) + ", failed " + std::to_string(s.failed) + ", " +
                   std::to_string(s.percent) + " %, last \"" + s.lastResult + "\"";
        }
        return out;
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
    std::vector<std::vector<BayState>> states_;
    std::vector<std::vector<std::string>> bayEvents_;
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

// A bay checks its receiver's report after every burn and verifies (reads back) only when the
// station reads back: the states it shows say which.
TEST_F(StationTest, ABayShowsVerifyingOnlyWhileItReadsBack) {
    for (const bool readBack : {false, true}) {
        SCOPED_TRACE(readBack ? "read back" : "report check alone");
        BayJob job = AllcodeJob(true);
        job.readBack = readBack;
        SimulatedReceiver receiver(ReceiverOptions(sim::Generation::Packet));
        StationRecorder recorder;
        Station station(job, {ParseBayPort(receiver.device(), 0)}, recorder);
        station.StartAll();
        station.JoinAll();
        std::vector<BayState> want = {BayState::Waiting, BayState::Connecting,
                                      BayState::Downloading, BayState::Burning, BayState::Checking};
        if (readBack) {
            want.push_back(BayState::Verifying);
        }
        want.push_back(BayState::Done);
        EXPECT_EQ(recorder.States(0), want);
    }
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
    })) << recorder.Latest();
    vanishing.reset();  // the adapter is pulled in the middle of the transfer
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        const auto doneOnce = [](const BayStatus& s) { return s.done == 1; };
        return Has(bays, 0, doneOnce) && Has(bays, 3, doneOnce) &&
               Has(bays, 2, [](const BayStatus& s) { return s.failed == 1; });
    })) << recorder.Latest();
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

TEST_F(StationTest, ABayOnABenchOfBoxesUpgradesEachBoxOnceAndShowsItsResultUntilTheNext) {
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
    // Between the boxes the first one's result stays shown: the bay goes from done straight to
    // the next box's connection, never back to waiting.
    const std::vector<BayState> states = recorder.States(0);
    const auto done = std::find(states.begin(), states.end(), BayState::Done);
    ASSERT_NE(done, states.end());
    ASSERT_NE(done + 1, states.end());
    EXPECT_EQ(*(done + 1), BayState::Connecting);
}

// The next box switched on half a second after the last one's reboot answers at once; its report
// is not what the bay wrote, so it is the next box and is flashed.
TEST_F(StationTest, ABoxPutOnHalfASecondAfterTheLastOnesRebootIsFlashed) {
    const BayJob job = AllcodeJob(false);
    sim::SimOptions options = ReceiverOptions(sim::Generation::Packet);
    options.nextBoxAfterMs = 500;
    SimulatedReceiver bench(options);
    StationRecorder recorder;
    Station station(job, {{"quick", bench.device()}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 2; });
    })) << recorder.Latest();
    station.StopAll();
    station.JoinAll();
    EXPECT_EQ(bench.sim->burnCount(), 2);
    EXPECT_EQ(station.bay(0).status().failed, 0U);
}

// A done box that comes back into its boot loader on the bay (it was never taken off) holds
// what the bay wrote: the bay asks it its report again and again, and never flashes it twice.
TEST_F(StationTest, ADoneBoxLeftOnTheBayIsAskedItsReportAndNotFlashedAgain) {
    const BayJob job = AllcodeJob(false);
    sim::SimOptions options = ReceiverOptions(sim::Generation::Echo);
    options.traceFile = dir_.File("trace.txt");
    SimulatedReceiver box(options);
    StationRecorder recorder;
    Station station(job, {{"kept", box.device()}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 1; });
    })) << recorder.Latest();
    const auto asked = [&] {
        const std::string trace = ReadText(dir_.File("trace.txt"));
        const std::size_t rebooted = trace.find(REBOOTED);
        std::size_t asks = 0;
        for (std::size_t at = rebooted;
             at != std::string::npos &&
             (at = trace.find(REPORT_ASKED, at + 1)) != std::string::npos;) {
            ++asks;
        }
        return asks;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (asked() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    station.StopAll();
    station.JoinAll();
    EXPECT_GE(asked(), 3U) << ReadText(dir_.File("trace.txt")).substr(0, 4000);
    EXPECT_EQ(box.sim->burnCount(), 1);
    EXPECT_EQ(station.bay(0).status().done, 1U);
}

TEST_F(StationTest, ABayWhoseAdapterIsUnpluggedWaitsForItAndThenUpgradesItsReceiver) {
    const BayJob job = AllcodeJob(false);
    const std::string stableName = dir_.File("usb-adapter-port0");  // as under /dev/serial/by-id
    StationRecorder recorder;
    Station station(job, {{"late", stableName}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.state == BayState::NoDevice; });
    }));
    EXPECT_EQ(recorder.BayEvents(0), std::vector<std::string>{"device_absent " + stableName});

    SimulatedReceiver receiver(ReceiverOptions(sim::Generation::Echo));  // plugged in
    std::filesystem::create_symlink(receiver.device(), stableName);
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 1; });
    }));
    station.StopAll();
    station.JoinAll();
    EXPECT_EQ(station.bay(0).status().failed, 0U) << "an absent adapter is waited for, not failed";
    EXPECT_TRUE(receiver.sim->Flash() == Upgraded(receiver));
    EXPECT_EQ(recorder.BayEvents(0).front(), "device_absent " + stableName)
        << "the absence was said once, then waited out quietly";
    EXPECT_EQ(recorder.BayEvents(0).at(1),
              "result Program upgrade finished successfully . (receiver's report checked)");
}

struct DeviceTroubleCase {
    const char* name;
    // Makes the bay's device in the folder; returns its name.
    std::function<std::string(const TempDir&)> make;
    BayState state;
    const char* reason;  // what the bay's line says of the device, after its name
};

class BayDeviceTroubleTest : public StationTest,
                             public ::testing::WithParamInterface<DeviceTroubleCase> {};

// With --once such a bay ends at once: it could not run, it had no receiver to fail.
TEST_P(BayDeviceTroubleTest, SaysWhatIsWrongWithTheDeviceAndCountsNoReceiver) {
    const BayJob job = AllcodeJob(true);
    const std::string device = GetParam().make(dir_);
    StationRecorder recorder;
    Station station(job, {{"bay", device}}, recorder);
    station.StartAll();
    station.JoinAll();

    const BayStatus status = station.bay(0).status();
    EXPECT_EQ(status.state, GetParam().state);
    EXPECT_EQ(status.done + status.failed, 0U);
    EXPECT_EQ(BayNote(status), GetParam().reason[0] == '\0' ? "" : device + GetParam().reason);
    const StationTotals totals = station.totals();
    EXPECT_EQ(totals.failed, 0U);
    EXPECT_EQ(totals.couldNotRun, 1U);
    EXPECT_EQ(TotalsText(totals), "Receivers done: 0, failed: 0; bays that could not run: 1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BayDeviceTroubleTest,
    ::testing::Values(
        DeviceTroubleCase{"Absent", [](const TempDir& d) { return d.File("ttyUSB9"); },
                          BayState::NoDevice, ""},
        DeviceTroubleCase{"ARegularFile",
                          [](const TempDir& d) {
                              std::ofstream(d.File("capture.txt")) << "bytes\n";
                              return d.File("capture.txt");
                          },
                          BayState::Unusable, " is a file, not a serial port"},
        DeviceTroubleCase{"AFolder",
                          [](const TempDir& d) {
                              std::filesystem::create_directory(d.File("serial"));
                              return d.File("serial");
                          },
                          BayState::Unusable, " is a folder, not a serial port"},
        DeviceTroubleCase{"TheNullDevice", [](const TempDir&) { return std::string("/dev/null"); },
                          BayState::Unusable, ": not a serial device"},
        DeviceTroubleCase{"ALoopOfLinks",
                          [](const TempDir& d) {
                              std::filesystem::create_symlink(d.File("b"), d.File("a"));
                              std::filesystem::create_symlink(d.File("a"), d.File("b"));
                              return d.File("a");
                          },
                          BayState::Unusable, " is a loop of links, not a serial port"}),
    test::CaseName());

// Without --once the bay says it once and tries the device again until it can carry a line: a
// stable name that led to a file is made to lead to the adapter.
TEST_F(StationTest, ABayWhoseDeviceCannotCarryALineWaitsUntilItCan) {
    const BayJob job = AllcodeJob(false);
    const std::string stableName = dir_.File("usb-adapter-port0");
    std::ofstream(dir_.File("capture.txt")) << "bytes\n";
    std::filesystem::create_symlink(dir_.File("capture.txt"), stableName);
    StationRecorder recorder;
    Station station(job, {{"late", stableName}}, recorder);
    station.StartAll();
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.state == BayState::Unusable; });
    }));
    EXPECT_EQ(BayNote(station.bay(0).status()), stableName + " is a file, not a serial port");

    SimulatedReceiver receiver(ReceiverOptions(sim::Generation::Packet));
    std::filesystem::remove(stableName);
    std::filesystem::create_symlink(receiver.device(), stableName);
    ASSERT_TRUE(recorder.WaitUntil([](const auto& bays) {
        return Has(bays, 0, [](const BayStatus& s) { return s.done == 1; });
    }));
    station.StopAll();
    station.JoinAll();
    EXPECT_EQ(station.bay(0).status().failed, 0U);
    EXPECT_TRUE(receiver.sim->Flash() == Upgraded(receiver));
    EXPECT_EQ(recorder.BayEvents(0),
              (std::vector<std::string>{
                  "device_unusable " + stableName + " is a file, not a serial port",
                  "result Program upgrade finished successfully . (receiver's report checked)"}));
}

}  // namespace
}  // namespace stb::test
