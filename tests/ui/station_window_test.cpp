// The station window on the offscreen platform against simulated receivers: its port list
// offers the running simulators, Start all brings every checked bay's receiver to the image
// while the columns keep their widths, Stop all frees the choices for the next Start all, one
// bay's own button stops and starts it while the other bay goes on, a bay whose device cannot be
// used says why in its row, the window's own boxes carry its name, and the read-back box decides
// whether a flash cell that keeps a bit wrong fails the receiver, in red; each bay's job leaves
// its record, and a records file that cannot keep them is said once while the bays go on.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "link/simulator_registry.h"
#include "records/record_store.h"
#include "tests/station/station_fixture.h"
#include "tests/support/pty_peer.h"
#include "ui/qt/station_window.h"
#include "ui/station/station_texts.h"

namespace stb::test {
namespace {

constexpr int UPGRADE_WAIT_MS = 60000;
constexpr int STOP_WAIT_MS = 10000;

class StationWindowTest : public StationTest {
  protected:
    // A receiver the port list shows, as a running stbsim registers itself.
    SimulatedReceiver& Receiver(sim::Generation generation) {
        return Receiver(ReceiverOptions(generation));
    }
    SimulatedReceiver& Receiver(const sim::SimOptions& options) {
        receivers_.push_back(std::make_unique<SimulatedReceiver>(options));
        Register(receivers_.back()->device());
        return *receivers_.back();
    }
    void Register(const std::string& device) {
        registrations_.push_back(std::make_unique<SimulatorRegistration>(device, "", "packet"));
        ASSERT_EQ(registrations_.back()->error(), "");
    }
    std::string Cell(int row, StationWindow::Column column) const {
        return window_->table()->item(row, column)->text().toStdString();
    }
    std::string Button(int row) const {
        return window_->bayButton(static_cast<std::size_t>(row))->text().toStdString();
    }
    QColor StateColour(int row) const {
        return window_->table()->item(row, StationWindow::STATE)->background().color();
    }
    std::vector<int> ColumnWidths() const {
        std::vector<int> widths;
        for (int column = 0; column < StationWindow::COLUMN_COUNT; ++column) {
            widths.push_back(window_->table()->columnWidth(column));
        }
        return widths;
    }
    // Whether any bay of the window's station still runs its loop.
    bool AnyBayRunning() const {
        const Station& station = *window_->station();
        for (std::size_t k = 0; k < station.size(); ++k) {
            if (station.bay(k).running()) {
                return true;
            }
        }
        return false;
    }
    // The row of the bay on device.
    int RowOf(const std::string& device) const {
        for (int row = 0; row < window_->table()->rowCount(); ++row) {
            if (Cell(row, StationWindow::DEVICE) == device) {
                return row;
            }
        }
        return -1;
    }
    // Chooses the allcode image, refreshes the port list and checks these devices in it.
    void ChooseBays(const std::vector<std::string>& devices) {
        chosen_ = AllcodeJob(false);
        ASSERT_TRUE(window_->OpenImage(dir_.File("newer.abs")));
        window_->RefreshPorts();
        for (const std::string& device : devices) {
            ASSERT_TRUE(window_->CheckPort(device)) << device << " is not offered";
        }
    }

    BayJob chosen_;  // the image as Browse takes it
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers_;
    std::vector<std::unique_ptr<SimulatorRegistration>> registrations_;
    std::unique_ptr<StationWindow> window_ = std::make_unique<StationWindow>();
};

TEST_F(StationWindowTest, StartAllBringsEveryCheckedBaysReceiverToTheImage) {
    SimulatedReceiver& packet = Receiver(sim::Generation::Packet);
    SimulatedReceiver& echo = Receiver(sim::Generation::Echo);
    ChooseBays({packet.device(), echo.device()});
    window_->show();
    window_->startAllButton()->click();
    ASSERT_EQ(window_->table()->rowCount(), 2);
    const std::vector<int> widths = ColumnWidths();
    EXPECT_EQ(Cell(0, StationWindow::LABEL), "bay1");
    EXPECT_EQ(Cell(1, StationWindow::LABEL), "bay2");
    EXPECT_EQ(
        std::set<std::string>({Cell(0, StationWindow::DEVICE), Cell(1, StationWindow::DEVICE)}),
        std::set<std::string>({packet.device(), echo.device()}));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Cell(0, StationWindow::DONE) == "1" && Cell(1, StationWindow::DONE) == "1"; },
        UPGRADE_WAIT_MS));
    for (int row : {0, 1}) {
        EXPECT_EQ(Cell(row, StationWindow::FAILED), "0");
        EXPECT_EQ(Cell(row, StationWindow::RESULT),
                  "Program upgrade finished successfully . (receiver's report checked)");
        EXPECT_EQ(Button(row), "Stop") << "a bay goes on to wait for the next receiver";
        EXPECT_GT(StateColour(row).green(), StateColour(row).red()) << "done is green";
    }
    EXPECT_EQ(ColumnWidths(), widths) << "the bars stay where they were as the states change";
    EXPECT_EQ(window_->totals()->text().toStdString(), "Receivers done: 2, failed: 0");
    EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
    EXPECT_TRUE(echo.sim->Flash() == Upgraded(echo));

    window_->stopAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(0) == "Start" && Button(1) == "Start"; },
                                STOP_WAIT_MS));
    EXPECT_FALSE(AnyBayRunning());
}

// The choices are kept while a bay runs; once Stop all has stopped every bay they are free, and
// the next Start all makes the station anew from them.
TEST_F(StationWindowTest, StopAllFreesTheChoicesForTheNextStartAll) {
    PtyPair first;  // nothing listens at the far ends: the bays wait
    PtyPair second;
    Register(first.slavePath());
    Register(second.slavePath());
    ChooseBays({first.slavePath(), second.slavePath()});
    window_->startAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Cell(0, StationWindow::STATE) == "waiting" &&
                   Cell(1, StationWindow::STATE) == "waiting";
        },
        STOP_WAIT_MS));
    EXPECT_FALSE(window_->readBackBox()->isEnabled());
    EXPECT_FALSE(window_->startAllButton()->isEnabled()) << "every bay runs: nothing to start";

    window_->stopAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->readBackBox()->isEnabled(); }, STOP_WAIT_MS));
    EXPECT_FALSE(AnyBayRunning());
    EXPECT_FALSE(window_->stopAllButton()->isEnabled());
    EXPECT_TRUE(window_->startAllButton()->isEnabled());
    for (int row : {0, 1}) {
        EXPECT_EQ(Cell(row, StationWindow::STATE), "stopped");
        EXPECT_FALSE(window_->bayButton(static_cast<std::size_t>(row))->isEnabled())
            << "a bay of the old choices does not start again on its own";
    }

    window_->RefreshPorts();
    ASSERT_TRUE(window_->CheckPort(second.slavePath()));
    window_->startAllButton()->click();
    ASSERT_EQ(window_->table()->rowCount(), 1);
    EXPECT_EQ(Cell(0, StationWindow::DEVICE), second.slavePath());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Cell(0, StationWindow::STATE) == "waiting"; }, STOP_WAIT_MS));
    EXPECT_EQ(Button(0), "Stop");
    window_->stopAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->readBackBox()->isEnabled(); }, STOP_WAIT_MS));
}

// A device that is not a serial port, and one that has gone: each row says what is wrong, in
// amber, and neither counts a failed receiver.
TEST_F(StationWindowTest, ABayWhoseDeviceCannotBeUsedSaysWhyInItsRow) {
    Register("/dev/null");  // a character device, listed as a simulator's would be
    PtyPair adapter;
    const std::string gone = dir_.File("usb-adapter-port0");  // a stable name for the adapter
    std::filesystem::create_symlink(adapter.slavePath(), gone);
    registrations_.push_back(
        std::make_unique<SimulatorRegistration>(adapter.slavePath(), gone, "packet"));
    ChooseBays({"/dev/null", gone});
    std::filesystem::remove(gone);  // the adapter is pulled before the start
    window_->startAllButton()->click();
    const int nullRow = RowOf("/dev/null");
    const int goneRow = RowOf(gone);
    ASSERT_GE(nullRow, 0);
    ASSERT_GE(goneRow, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Cell(nullRow, StationWindow::STATE) == "unusable" &&
                   Cell(goneRow, StationWindow::STATE) == "no device";
        },
        STOP_WAIT_MS))
        << Cell(nullRow, StationWindow::STATE) << ", " << Cell(goneRow, StationWindow::STATE);
    EXPECT_EQ(Cell(nullRow, StationWindow::RESULT), "/dev/null: not a serial device");
    for (int row : {nullRow, goneRow}) {
        EXPECT_EQ(Cell(row, StationWindow::FAILED), "0");
        const QColor amber = StateColour(row);
        EXPECT_GT(amber.red(), amber.blue()) << "amber, not the table's own";
        EXPECT_GT(amber.green(), amber.blue());
    }
    EXPECT_EQ(window_->totals()->text().toStdString(),
              "Receivers done: 0, failed: 0; bays that could not run: 2");
    window_->stopAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->readBackBox()->isEnabled(); }, STOP_WAIT_MS));
}

// The image deleted while one bay burns and another waits: the burn is finished, no bay takes
// another receiver or books a failure, one box beside the window says what happened and what to
// do, and once the bays have ended the choices are free, with the image to be opened again.
TEST_F(StationWindowTest, AnImageDeletedDuringARunEndsEveryBayAfterItsJobAndIsSaidOnce) {
    sim::SimOptions options = ReceiverOptions(sim::Generation::Packet, 0, 256);
    options.nextBoxAfterMs = 3600000;  // rebooted, it runs its firmware: the bay takes it as gone
    SimulatedReceiver& burning = Receiver(options);
    PtyPair silent;
    Register(silent.slavePath());
    ChooseBays({burning.device(), silent.slavePath()});
    window_->show();
    window_->startAllButton()->click();
    const int burningRow = RowOf(burning.device());
    const int silentRow = RowOf(silent.slavePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(burningRow, StationWindow::STATE) == "burning"; },
                                UPGRADE_WAIT_MS));
    std::filesystem::remove(dir_.File("newer.abs"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window_->readBackBox()->isEnabled(); }, UPGRADE_WAIT_MS))
        << Cell(burningRow, StationWindow::STATE) << ", " << Cell(silentRow, StationWindow::STATE);
    EXPECT_TRUE(burning.sim->Flash() == Upgraded(burning));
    EXPECT_EQ(Cell(burningRow, StationWindow::STATE), "image changed");
    EXPECT_EQ(Cell(burningRow, StationWindow::DONE), "1");
    EXPECT_EQ(Cell(burningRow, StationWindow::RESULT), "Can not open file!");
    EXPECT_EQ(Cell(silentRow, StationWindow::STATE), "stopped");
    for (int row : {burningRow, silentRow}) {
        EXPECT_EQ(Cell(row, StationWindow::FAILED), "0");
    }
    EXPECT_EQ(window_->totals()->text().toStdString(), "Receivers done: 1, failed: 0");
    const auto boxes = window_->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes.front()->isModal());
    EXPECT_EQ(boxes.front()->text().toStdString(),
              "Can not open file!\nEvery bay ends after the job it is in. Open the image again, "
              "then Start all.");
    std::string said;
    QTimer::singleShot(0, [&said] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            said = qobject_cast<QMessageBox*>(box)->text().toStdString();
            box->close();
        }
    });
    EXPECT_FALSE(window_->StartAll()) << "the image is to be opened again";
    EXPECT_EQ(said, "Choose an image and its Upgrade Type.");
}

// The window's own boxes carry its name; the image's stay "Error" and "Warning".
TEST_F(StationWindowTest, ItsOwnBoxesCarryTheStationWindowsName) {
    std::string title;
    QTimer::singleShot(0, [&title] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            title = box->windowTitle().toStdString();
            box->close();
        }
    });
    EXPECT_FALSE(window_->StartAll()) << "no image chosen";
    EXPECT_EQ(title, "stbflash-station");
}

// The image's SN text has its label beside it.
TEST_F(StationWindowTest, TheImagesSnTextIsLabelled) {
    ChooseBays({});
    QLabel* sn = nullptr;
    for (QLabel* label : window_->findChildren<QLabel*>()) {
        if (!chosen_.image.snText.empty() && label->text().toStdString() == chosen_.image.snText) {
            sn = label;
        }
    }
    ASSERT_NE(sn, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(sn->parentWidget()->layout()->itemAt(0)->layout());
    ASSERT_NE(grid, nullptr);
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(grid->indexOf(sn), &row, &column, &rows, &columns);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "SN:");
}

TEST_F(StationWindowTest, ABaysOwnButtonStopsAndStartsItWhileTheOtherBayGoesOn) {
    PtyPair silent;  // nothing listens at its far end: the bay waits
    Register(silent.slavePath());
    SimulatedReceiver& packet = Receiver(sim::Generation::Packet);
    ChooseBays({silent.slavePath(), packet.device()});
    window_->startAllButton()->click();
    const int silentRow = Cell(0, StationWindow::DEVICE) == silent.slavePath() ? 0 : 1;
    const int packetRow = 1 - silentRow;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(silentRow, StationWindow::STATE) == "waiting"; },
                                STOP_WAIT_MS));

    window_->bayButton(silentRow)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(silentRow, StationWindow::STATE) == "stopped"; },
                                STOP_WAIT_MS));
    EXPECT_EQ(Button(silentRow), "Start");
    EXPECT_TRUE(window_->startAllButton()->isEnabled()) << "it starts the stopped bay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(packetRow, StationWindow::DONE) == "1"; },
                                UPGRADE_WAIT_MS));
    EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
    EXPECT_EQ(Cell(silentRow, StationWindow::FAILED), "0");

    window_->bayButton(silentRow)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(silentRow) == "Stop"; }, STOP_WAIT_MS));
    EXPECT_TRUE(window_->station()->bay(static_cast<std::size_t>(silentRow)).running());
    EXPECT_FALSE(window_->startAllButton()->isEnabled());
}

// The port list says each simulator's generation, as `stbflash ports` does, and is as high as
// its ports (within eight rows), leaving the room below to the bays.
TEST_F(StationWindowTest, ThePortListNamesEachSimulatorsGenerationAndIsAsHighAsItsPorts) {
    PtyPair packet;
    PtyPair echo;
    PtyPair third;
    const auto rowsShown = [&] {
        const QListWidget* list = window_->portList();
        const int row = list->sizeHintForRow(0);
        return row > 0 ? (list->height() - 2 * list->frameWidth()) / row : -1;
    };
    const auto texts = [&] {
        std::vector<std::string> items;
        for (int k = 0; k < window_->portList()->count(); ++k) {
            items.push_back(window_->portList()->item(k)->text().toStdString());
        }
        return items;
    };
    registrations_.push_back(
        std::make_unique<SimulatorRegistration>(packet.slavePath(), "", "packet"));
    registrations_.push_back(std::make_unique<SimulatorRegistration>(echo.slavePath(), "", "echo"));
    window_->RefreshPorts();
    const std::vector<std::string> items = texts();
    EXPECT_NE(
        std::find(items.begin(), items.end(), packet.slavePath() + "  (simulated packet receiver)"),
        items.end());
    EXPECT_NE(
        std::find(items.begin(), items.end(), echo.slavePath() + "  (simulated echo receiver)"),
        items.end());
    const int listed = window_->portList()->count();
    EXPECT_EQ(rowsShown(), std::min(listed, 8));

    Register(third.slavePath());
    window_->RefreshPorts();
    EXPECT_EQ(rowsShown(), std::min(listed + 1, 8));
}

struct ReadBackCase {
    const char* name;
    sim::Generation generation;
    bool readBack;
};

void PrintTo(const ReadBackCase& c, std::ostream* out) {
    *out << c.name;
}

// The bay's last result on a receiver whose bad cell the report check after the burn cannot see.
class ReadBackBoxTest : public StationWindowTest,
                        public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackBoxTest, DecidesWhetherABadFlashCellFailsTheReceiver) {
    sim::SimOptions options = ReceiverOptions(GetParam().generation);
    options.flashFaults.badCells = {SIM_SN_AT + 0x200};  // inside what allcode writes
    SimulatedReceiver& receiver = Receiver(options);
    ChooseBays({receiver.device()});
    EXPECT_FALSE(window_->readBackBox()->isChecked()) << "off until ticked";
    if (GetParam().readBack) {
        window_->readBackBox()->click();
    }
    window_->startAllButton()->click();
    EXPECT_FALSE(window_->readBackBox()->isEnabled()) << "kept for the station, like the type";

    // The state is shown before the bar, so each value the bar takes has its state beside it.
    bool verifyingWithProgress = false;
    auto* bar =
        qobject_cast<QProgressBar*>(window_->table()->cellWidget(0, StationWindow::PROGRESS));
    ASSERT_NE(bar, nullptr);
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        verifyingWithProgress |= value > 0 && Cell(0, StationWindow::STATE) == "verifying";
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Cell(0, StationWindow::DONE) == "1" || Cell(0, StationWindow::FAILED) == "1";
        },
        UPGRADE_WAIT_MS));

    if (GetParam().readBack) {
        EXPECT_EQ(Cell(0, StationWindow::STATE), "failed");
        EXPECT_GT(StateColour(0).red(), StateColour(0).green()) << "failed is red";
        EXPECT_EQ(Cell(0, StationWindow::FAILED), "1");
        EXPECT_EQ(Cell(0, StationWindow::RESULT),
                  "Read-back failed: the flash differs from the image at offset 0x00010200 (1 "
                  "byte differs).");
        EXPECT_EQ(window_->totals()->text().toStdString(), "Receivers done: 0, failed: 1");
    } else {
        EXPECT_EQ(Cell(0, StationWindow::STATE), "done");
        EXPECT_EQ(Cell(0, StationWindow::DONE), "1");
        EXPECT_EQ(Cell(0, StationWindow::RESULT),
                  "Program upgrade finished successfully . (receiver's report checked)");
        EXPECT_EQ(window_->totals()->text().toStdString(), "Receivers done: 1, failed: 0");
    }
    EXPECT_EQ(verifyingWithProgress, GetParam().readBack)
        << "the read-back's progress shows as verifying";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackBoxTest,
    ::testing::Values(ReadBackCase{"PacketTicked", sim::Generation::Packet, true},
                      ReadBackCase{"PacketUnticked", sim::Generation::Packet, false},
                      ReadBackCase{"EchoTicked", sim::Generation::Echo, true},
                      ReadBackCase{"EchoUnticked", sim::Generation::Echo, false}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

// The window's record keepers take their file from the environment, as a person's session gives
// it; here a file in the test's own folder.
class StationWindowRecordsTest : public StationWindowTest {
  protected:
    void SetUp() override { setenv("STBFLASH_RECORDS", path_.c_str(), 1); }
    void TearDown() override {
        window_.reset();  // every bay joined before the file goes
        unsetenv("STBFLASH_RECORDS");
    }
    // A packet and an echo receiver, each on its bay, both upgraded through Start all.
    void UpgradeOnTwoBays() {
        SimulatedReceiver& packet = Receiver(sim::Generation::Packet);
        SimulatedReceiver& echo = Receiver(sim::Generation::Echo);
        ChooseBays({packet.device(), echo.device()});
        window_->show();
        window_->startAllButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Cell(0, StationWindow::DONE) == "1" && Cell(1, StationWindow::DONE) == "1";
            },
            UPGRADE_WAIT_MS));
        EXPECT_TRUE(packet.sim->Flash() == Upgraded(packet));
        EXPECT_TRUE(echo.sim->Flash() == Upgraded(echo));
    }
    void StopAllBays() {
        window_->stopAllButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Button(0) == "Start" && Button(1) == "Start"; },
                                    STOP_WAIT_MS));
    }

    const std::string path_ = dir_.File("jobs.sqlite");
};

TEST_F(StationWindowRecordsTest, EachBaysUpgradeLeavesOneRecordNamingTheBay) {
    UpgradeOnTwoBays();
    StopAllBays();

    records::RecordStore store;
    std::vector<records::JobRecord> kept;
    ASSERT_TRUE(store.Open(path_).ok());
    ASSERT_TRUE(store.Find({}, kept).ok());
    ASSERT_EQ(kept.size(), 2u);
    // Each bay's record names that bay, beside the device the bay's row shows.
    std::map<std::string, std::string> devices;
    for (int row : {0, 1}) {
        devices[Cell(row, StationWindow::LABEL)] = Cell(row, StationWindow::DEVICE);
    }
    for (const records::JobRecord& record : kept) {
        ASSERT_EQ(devices.count(record.bay), 1u) << "bay '" << record.bay << "'";
        EXPECT_EQ(record.portDevice, devices[record.bay]);
        devices.erase(record.bay);
        EXPECT_EQ(record.program, "stbflash-station");
        EXPECT_EQ(record.kind, "upgrade");
        EXPECT_EQ(record.upgradeType, "allcode");
        EXPECT_NE(record.imageSnText, "");
        EXPECT_EQ(record.imageSnText, chosen_.image.snText);
        EXPECT_TRUE(record.succeeded) << record.resultText;
    }
}

// SIGTERM during a burn (logout, shutdown, kill): the burn is carried to its end with its check
// and reboot and its record kept, and only then does the window close; it says so once, and a
// second SIGTERM changes nothing.
TEST_F(StationWindowRecordsTest, ASigtermDuringABurnClosesTheWindowOnceTheBurnHasEnded) {
    SimulatedReceiver& burning = Receiver(ReceiverOptions(sim::Generation::Packet, 0, 256));
    PtyPair silent;
    Register(silent.slavePath());
    ChooseBays({burning.device(), silent.slavePath()});
    window_->WatchEndingSignals();
    window_->show();
    window_->startAllButton()->click();
    const int row = RowOf(burning.device());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(row, StationWindow::STATE) == "burning"; },
                                UPGRADE_WAIT_MS));
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    const auto told = [&] {
        for (const QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->text().toStdString() == CLOSE_AFTER_BURN_TEXT) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(told, STOP_WAIT_MS));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(burning.sim->burnCount(), 0) << "the burn is still under way";
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, UPGRADE_WAIT_MS));
    EXPECT_EQ(burning.sim->burnCount(), 1);
    EXPECT_TRUE(burning.sim->Flash() == Upgraded(burning));
    EXPECT_EQ(window_->findChildren<QMessageBox*>().size(), 1) << "said once";

    window_.reset();
    records::RecordStore store;
    std::vector<records::JobRecord> kept;
    ASSERT_TRUE(store.Open(path_).ok());
    ASSERT_TRUE(store.Find({}, kept).ok());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].succeeded) << kept[0].resultText;
    EXPECT_EQ(kept[0].verificationResult, "passed");
}

TEST_F(StationWindowRecordsTest, ARecordsFileThatCannotKeepThemIsSaidOnceWhileTheBaysGoOn) {
    std::ofstream(path_, std::ios::binary) << std::string(4096, '\x01');
    UpgradeOnTwoBays();
    // Each note is queued before its bay's result, so both have been shown by now.
    const auto boxes = window_->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1) << "one box for both bays' notes";
    const QMessageBox* note = boxes.front();
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(note->isModal());
    EXPECT_EQ(note->windowTitle().toStdString(),
              "stbflash-station");  // its own box: the program's name
    EXPECT_EQ(note->text().toStdString().rfind("Job record not kept: records file " + path_, 0), 0u)
        << note->text().toStdString();
    EXPECT_TRUE(window_->recordNotes()->isVisible());
    EXPECT_EQ(
        window_->recordNotes()->text().toStdString().rfind(
            "2 job records not kept; the last: Job record not kept: records file " + path_, 0),
        0u)
        << window_->recordNotes()->text().toStdString();

    for (int row : {0, 1}) {
        EXPECT_EQ(Cell(row, StationWindow::STATE), "done");
        EXPECT_EQ(Cell(row, StationWindow::FAILED), "0");
        EXPECT_EQ(Cell(row, StationWindow::RESULT),
                  "Program upgrade finished successfully . (receiver's report checked)");
    }
    EXPECT_EQ(window_->totals()->text().toStdString(), "Receivers done: 2, failed: 0");
    StopAllBays();
}

}  // namespace
}  // namespace stb::test
