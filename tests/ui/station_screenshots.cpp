// Saves a picture of each state of the station window against simulated receivers: the choice
// made, bays transferring beside an empty one, results done and failed, and the read-back's
// failure on a bad flash cell. Run by tools/station-screenshots.sh under Xvfb.
// Usage: station_screenshots OUTPUT_DIR
#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTest>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "link/simulator_registry.h"
#include "tests/station/station_fixture.h"
#include "tests/support/pty_peer.h"
#include "ui/qt/station_window.h"

namespace stb::test {
namespace {

// Walks the station window through three scenes in turn and writes a PNG at each state worth
// showing. A scene makes its receivers and registers their devices, opens a window of its own,
// chooses the image and the ports, starts the bays and polls the table until its rows have got far
// enough for the picture. Receivers kept by the class last to the end of the run, so a later
// scene's port list can still hold earlier devices, and each scene checks its own by name. The
// first step that returns false ends the run.
constexpr int STATE_WAIT_MS = 60000;
// At ten bits a byte this is 11520 bytes a second, slow enough to catch a receiver in the middle
// of its transfer.
constexpr std::uint32_t PACED_BAUD = 115200;

class Screenshots : public StationTest {
  public:
    explicit Screenshots(std::string folder) : folder_(std::move(folder)) {}
    // The test base class needs a body before it can be constructed; main makes this object itself
    // and calls Run, so no test runner is involved.
    void TestBody() override {}

    bool Run() {
        // The returned job is dropped; the call comes first because Choose opens newer.abs from
        // the same folder.
        AllcodeJob(false);
        return Running() && Results() && ReadBack();
    }

  private:
    SimulatedReceiver& Receiver(sim::SimOptions options) {
        // Held by pointer, so the reference returned for one receiver stays valid when the next
        // one makes the vector grow.
        receivers_.push_back(std::make_unique<SimulatedReceiver>(options));
        Register(receivers_.back()->device());
        return *receivers_.back();
    }
    void Register(const std::string& device) {
        registrations_.push_back(std::make_unique<SimulatorRegistration>(device, "", "packet"));
    }
    bool Save(StationWindow& window, const std::string& name) {
        // Lets queued updates reach the widgets before they are drawn into the picture.
        QApplication::processEvents();
        const bool saved =
            window.grab().save(QString::fromStdString(folder_ + "/" + name + ".png"));
        std::cout << (saved ? "saved " : "could not save ") << name << ".png\n";
        return saved;
    }
    bool Choose(StationWindow& window, const std::vector<std::string>& devices) {
        window.show();
        if (!window.OpenImage(dir_.File("newer.abs"))) {
            return false;
        }
        // The devices were registered just before, so the list is read again before they are
        // checked in it.
        window.RefreshPorts();
        for (const std::string& device : devices) {
            window.CheckPort(device);
        }
        return true;
    }
    // Waits until the test holds for all rows in the same pass, running the event loop between
    // passes. A table without rows passes at once.
    static bool Row(StationWindow& window, const std::function<bool(QTableWidget&, int)>& test) {
        return QTest::qWaitFor(
            [&] {
                for (int row = 0; row < window.table()->rowCount(); ++row) {
                    if (!test(*window.table(), row)) {
                        return false;
                    }
                }
                return true;
            },
            STATE_WAIT_MS);
    }

    // Two paced receivers transferring, and a bay with no receiver waiting.
    bool Running() {
        // Declared before the window, so it is destroyed after it and the waiting bay keeps its
        // device.
        PtyPair silent;
        Register(silent.slavePath());
        SimulatedReceiver& packet = Receiver(ReceiverOptions(sim::Generation::Packet, PACED_BAUD));
        SimulatedReceiver& echo = Receiver(ReceiverOptions(sim::Generation::Echo, PACED_BAUD));
        StationWindow window;
        if (!Choose(window, {packet.device(), echo.device(), silent.slavePath()}) ||
            !Save(window, "station-chosen")) {
            return false;
        }
        window.StartAll();
        // The silent bay stays at waiting, so both states count; the pause below gives the other
        // two time to move on.
        const bool moving = Row(window, [](QTableWidget& table, int row) {
            const QString state = table.item(row, StationWindow::STATE)->text();
            return state == QStringLiteral("waiting") || state == QStringLiteral("downloading");
        });
        QTest::qWait(8000);  // far enough into the transfers for the bars to show
        return moving && Save(window, "station-running");
    }

    // Two receivers done, and one whose adapter was pulled in the middle of its transfer.
    bool Results() {
        SimulatedReceiver& packet = Receiver(ReceiverOptions(sim::Generation::Packet));
        SimulatedReceiver& echo = Receiver(ReceiverOptions(sim::Generation::Echo));
        // Owned here and not in receivers_, so that it can be destroyed while its bay is still
        // transferring.
        auto pulled = std::make_unique<SimulatedReceiver>(
            ReceiverOptions(sim::Generation::Packet, PACED_BAUD));
        Register(pulled->device());
        StationWindow window;
        if (!Choose(window, {packet.device(), echo.device(), pulled->device()})) {
            return false;
        }
        window.StartAll();
        QTest::qWait(3000);
        pulled.reset();
        const bool ended = Row(window, [](QTableWidget& table, int row) {
            return table.item(row, StationWindow::DONE)->text() == "1" ||
                   table.item(row, StationWindow::FAILED)->text() == "1";
        });
        return ended && Save(window, "station-results");
    }

    // The read-back ticked: a sound receiver done, and one whose flash keeps a bit wrong failed.
    bool ReadBack() {
        SimulatedReceiver& sound = Receiver(ReceiverOptions(sim::Generation::Packet));
        sim::SimOptions options = ReceiverOptions(sim::Generation::Echo);
        // With the SN place at 0x10000 this is offset 0x10200.
        options.flashFaults.badCells = {SIM_SN_AT + 0x200};
        SimulatedReceiver& bad = Receiver(options);
        StationWindow window;
        if (!Choose(window, {sound.device(), bad.device()})) {
            return false;
        }
        // The box starts unticked and is disabled once the bays run, so a single click must come
        // before the start.
        window.readBackBox()->click();
        window.StartAll();
        const bool ended = Row(window, [](QTableWidget& table, int row) {
            return table.item(row, StationWindow::DONE)->text() == "1" ||
                   table.item(row, StationWindow::FAILED)->text() == "1";
        });
        return ended && Save(window, "station-readback");
    }

    std::string folder_;
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers_;
    // Declared after the receivers, so the registrations are withdrawn before the receivers go.
    std::vector<std::unique_ptr<SimulatorRegistration>> registrations_;
};

}  // namespace
}  // namespace stb::test

int main(int argc, char** argv) {
    // Qt takes its own options out of argc and argv here, so the count below sees just what is
    // left.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: station_screenshots OUTPUT_DIR\n";
        return 2;
    }
    stb::test::Screenshots screenshots(argv[1]);
    return screenshots.Run() ? 0 : 1;
}
