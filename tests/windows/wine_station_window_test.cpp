// stbflash-station's window under Wine, worked through its controls: three bays on COM ports of
// the prefix, each leading to a simulated receiver, packet and echo side by side. Start all
// brings every receiver to the image; a bay's own Stop stops it while the others go on; a
// receiver pulled in the middle of its transfer fails its own bay only. Each bay keeps a record
// of each job, in the test's own records file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "records/records_location.h"
#include "ui/station/station_texts.h"

#include "tests/station/station_fixture.h"
#include "tests/windows/kept_records.h"
#include "tests/windows/wine_support.h"
#include "tests/windows/wine_window_driver.h"

namespace stb::test {
namespace {

constexpr int UPGRADE_WAIT_MS = 180000;  // an upgrade through Wine on a crowded host
constexpr int STATE_WAIT_MS = 60000;
constexpr std::uint32_t TRANSFER_PACE_BAUD = 115200;  // keeps a transfer going for minutes

std::string Cell(std::size_t bay, const std::string& column) {
    return std::to_string(bay) + " " + column;
}

class WindowsStationWindowTest : public StationTest {
  protected:
    // Receivers of the generations given (paced ones keep their transfer going), each on its
    // own COM port from firstPort, all checked in a window that has the image and allcode.
    void OpenStation(const std::vector<sim::SimOptions>& receivers, int firstPort) {
        AllcodeJob(false);
        // The window's records go to the test's file: the driver passes this on.
        setenv(records::RECORDS_FILE_VARIABLE, WindowsPath(RecordsFile()).c_str(), 1);
        for (const sim::SimOptions& options : receivers) {
            receivers_.push_back(std::make_unique<SimulatedReceiver>(options));
            ports_.push_back(std::make_unique<WineComPort>(
                firstPort + static_cast<int>(ports_.size()), receivers_.back()->device()));
        }
        window_ = std::make_unique<WineWindowDriver>(STATION_WINDOW_DRIVER_PATH,
                                                     dir_.File("driver-stderr.txt"));
        ASSERT_TRUE(window_->ready()) << ReadText(dir_.File("driver-stderr.txt"));
        ASSERT_EQ(window_->Order("open " + WindowsPath(dir_.File("newer.abs"))), "accepted");
        ASSERT_EQ(window_->Order("type allcode"), "ok");
        for (const auto& port : ports_) {
            ASSERT_EQ(window_->Order("check " + port->name()), "ok") << port->name();
        }
    }

    // "ok" once bay's cell in column shows text.
    std::string WaitFor(std::size_t bay, const std::string& column, const std::string& text,
                        int timeoutMs = STATE_WAIT_MS) {
        return window_->Order(
            "wait " + Cell(bay, column) + " " + text + " " + std::to_string(timeoutMs),
            timeoutMs + WineWindowDriver::ORDER_WAIT_MS);
    }

    std::string CellOf(std::size_t bay, const std::string& column) {
        return window_->Order("cell " + Cell(bay, column));
    }

    // After the test's own checks: Stop all stops every bay and frees the choices again.
    void StopAllAndWait() {
        ASSERT_EQ(window_->Order("click stopall"), "ok");
        for (std::size_t bay = 0; bay < receivers_.size(); ++bay) {
            EXPECT_EQ(WaitFor(bay, "button", "Start"), "ok") << "bay " << bay;
        }
    }

    std::string RecordsFile() const { return dir_.File("jobs.sqlite"); }

    std::vector<std::unique_ptr<SimulatedReceiver>> receivers_;
    std::vector<std::unique_ptr<WineComPort>> ports_;
    std::unique_ptr<WineWindowDriver> window_;
};

TEST_F(WindowsStationWindowTest, StartAllBringsEachReceiverOfBothGenerationsToTheImage) {
    OpenStation({ReceiverOptions(sim::Generation::Packet), ReceiverOptions(sim::Generation::Echo),
                 ReceiverOptions(sim::Generation::Packet)},
                40);
    ASSERT_EQ(window_->Order("click startall"), "ok");
    for (std::size_t bay = 0; bay < receivers_.size(); ++bay) {
        EXPECT_EQ(WaitFor(bay, "done", "1", UPGRADE_WAIT_MS), "ok") << CellOf(bay, "result");
    }
    for (std::size_t bay = 0; bay < receivers_.size(); ++bay) {
        EXPECT_EQ(CellOf(bay, "failed"), "0") << "bay " << bay;
        // The result stays shown while the bay waits for the receiver to leave.
        EXPECT_EQ(CellOf(bay, "state"), "done") << CellOf(bay, "result");
        EXPECT_EQ(receivers_[bay]->sim->burnCount(), 1) << "bay " << bay;
        EXPECT_TRUE(receivers_[bay]->sim->Flash() == Upgraded(*receivers_[bay])) << "bay " << bay;
    }
    EXPECT_EQ(window_->Order("totals"), "Receivers done: 3, failed: 0");
    StopAllAndWait();
    std::set<std::string> recordedPorts;
    for (const records::JobRecord& record : KeptRecords(RecordsFile())) {
        EXPECT_EQ(record.program, STATION_TITLE);
        EXPECT_TRUE(record.succeeded) << record.portDevice << ": " << record.resultText;
        recordedPorts.insert(record.portDevice);
    }
    std::set<std::string> ports;
    for (const auto& port : ports_) {
        ports.insert(port->name());
    }
    EXPECT_EQ(recordedPorts, ports);
}

TEST_F(WindowsStationWindowTest, ABaysOwnStopStopsItWhileTheOthersGoOn) {
    OpenStation({ReceiverOptions(sim::Generation::Echo),
                 ReceiverOptions(sim::Generation::Packet, TRANSFER_PACE_BAUD),
                 ReceiverOptions(sim::Generation::Packet)},
                43);
    ASSERT_EQ(window_->Order("click startall"), "ok");
    ASSERT_EQ(WaitFor(1, "state", "downloading"), "ok");
    ASSERT_EQ(window_->Order("bay 1"), "ok");
    EXPECT_EQ(WaitFor(1, "state", "stopped"), "ok");
    EXPECT_EQ(CellOf(1, "button"), "Start");
    for (std::size_t bay : {0U, 2U}) {
        EXPECT_EQ(WaitFor(bay, "done", "1", UPGRADE_WAIT_MS), "ok") << CellOf(bay, "result");
        EXPECT_EQ(CellOf(bay, "button"), "Stop") << "the other bays go on";
        EXPECT_TRUE(receivers_[bay]->sim->Flash() == Upgraded(*receivers_[bay])) << "bay " << bay;
    }
    EXPECT_EQ(receivers_[1]->sim->burnCount(), 0) << "the stopped bay burnt nothing";
    EXPECT_EQ(CellOf(1, "done") + "/" + CellOf(1, "failed"), "0/0");
    StopAllAndWait();
}

TEST_F(WindowsStationWindowTest, AReceiverPulledMidTransferFailsItsBayOnly) {
    OpenStation({ReceiverOptions(sim::Generation::Packet), ReceiverOptions(sim::Generation::Echo),
                 ReceiverOptions(sim::Generation::Packet, TRANSFER_PACE_BAUD)},
                46);
    ASSERT_EQ(window_->Order("click startall"), "ok");
    ASSERT_EQ(WaitFor(2, "state", "downloading"), "ok");
    // The adapter is pulled in the middle of the transfer: the receiver and its COM port go.
    // (The Wine programs started after the receivers hold their terminals open, so the port's
    // link is what goes.)
    receivers_[2].reset();
    ports_[2].reset();
    EXPECT_EQ(WaitFor(2, "failed", "1", UPGRADE_WAIT_MS), "ok") << CellOf(2, "state");
    EXPECT_NE(CellOf(2, "result"), "");
    for (std::size_t bay : {0U, 1U}) {
        EXPECT_EQ(WaitFor(bay, "done", "1", UPGRADE_WAIT_MS), "ok") << CellOf(bay, "result");
        EXPECT_EQ(CellOf(bay, "failed"), "0") << "bay " << bay;
        EXPECT_TRUE(receivers_[bay]->sim->Flash() == Upgraded(*receivers_[bay])) << "bay " << bay;
    }
    EXPECT_EQ(CellOf(2, "done"), "0");
    // The pulled adapter's port is gone, and the bay says so; the bays that finished keep
    // their result while they wait for the next receiver.
    EXPECT_EQ(WaitFor(2, "state", "no device"), "ok") << CellOf(2, "result");
    for (std::size_t bay : {0U, 1U}) {
        EXPECT_EQ(CellOf(bay, "state"), "done") << CellOf(bay, "result");
        EXPECT_NE(CellOf(bay, "result"), "") << "bay " << bay;
    }
    StopAllAndWait();
    for (std::size_t bay : {0U, 1U}) {
        EXPECT_EQ(CellOf(bay, "state"), "stopped") << CellOf(bay, "result");
    }
    EXPECT_EQ(CellOf(2, "state"), "no device") << "an absent device is the bay's last word";
    EXPECT_EQ(window_->Order("totals"), "Receivers done: 2, failed: 1; bays that could not run: 1");
}

// One bay on a bench of boxes: the port serves box after box, and each box's result stays shown
// until the next one answers.
TEST_F(WindowsStationWindowTest, ABayUpgradesBoxAfterBoxOnOnePort) {
    sim::SimOptions bench = ReceiverOptions(sim::Generation::Packet);
    bench.nextBoxAfterMs = 2000;  // the technician swaps the box
    // The window lists the prefix's first ports only; the window cases hold the desktop in turn.
    OpenStation({bench}, 41);
    ASSERT_EQ(window_->Order("click startall"), "ok");
    EXPECT_EQ(WaitFor(0, "done", "2", UPGRADE_WAIT_MS), "ok") << CellOf(0, "result");
    EXPECT_EQ(CellOf(0, "failed"), "0") << CellOf(0, "result");
    EXPECT_EQ(CellOf(0, "state"), "done") << CellOf(0, "result");
    EXPECT_GE(receivers_[0]->sim->burnCount(), 2);
    EXPECT_TRUE(receivers_[0]->sim->Flash() == Upgraded(*receivers_[0]));
    StopAllAndWait();
    EXPECT_EQ(CellOf(0, "state"), "stopped");
    EXPECT_EQ(CellOf(0, "failed"), "0") << CellOf(0, "result");
}

}  // namespace
}  // namespace stb::test
