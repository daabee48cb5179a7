// Saves a picture of stbflash-station.exe's window under Wine in each of its states against
// simulated receivers on COM ports of the prefix: three bays chosen and idle, the bays running
// with one receiver done and one failed (its adapter pulled mid-transfer) beside one still
// transferring, and all stopped. Run by tools/windows-station-screenshots.sh, which makes the
// prefix (with its X server).
// Usage: wine_station_screenshots OUTPUT_DIR (STBFLASH_WINE_PREFIX names the prefix)
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/station/station_fixture.h"
#include "tests/windows/wine_support.h"
#include "tests/windows/wine_window_driver.h"

namespace stb::test {
namespace {

constexpr int STATE_WAIT_MS = 60000;
constexpr std::uint32_t PACED_BAUD = 115200;  // keeps a transfer going for minutes
constexpr int FIRST_PORT = 40;

class Screenshots : public StationTest {
  public:
    explicit Screenshots(std::string folder) : folder_(std::move(folder)) {}
    void TestBody() override {}

    bool Run() {
        AllcodeJob(false);
        for (const sim::SimOptions& options :
             {ReceiverOptions(sim::Generation::Packet),
              ReceiverOptions(sim::Generation::Echo, PACED_BAUD),
              ReceiverOptions(sim::Generation::Packet, PACED_BAUD)}) {
            receivers_.push_back(std::make_unique<SimulatedReceiver>(options));
            ports_.push_back(std::make_unique<WineComPort>(
                FIRST_PORT + static_cast<int>(ports_.size()), receivers_.back()->device()));
        }
        WineWindowDriver window(STATION_WINDOW_DRIVER_PATH, folder_ + "/driver-stderr.txt");
        if (!window.ready() ||
            !Expect(window, "open " + WindowsPath(dir_.File("newer.abs")), "accepted")) {
            return false;
        }
        for (const auto& port : ports_) {
            if (!Expect(window, "check " + port->name(), "ok")) {
                return false;
            }
        }
        return Save(window, "idle") && Expect(window, "click startall", "ok") &&
               Wait(window, 2, "state", "downloading") && Pull(2) &&
               Wait(window, 2, "failed", "1") && Wait(window, 0, "done", "1") &&
               Save(window, "running") && Expect(window, "click stopall", "ok") &&
               Wait(window, 1, "button", "Start") && Save(window, "stopped");
    }

  private:
    bool Expect(WineWindowDriver& window, const std::string& order, const std::string& answer,
                int timeoutMs = WineWindowDriver::ORDER_WAIT_MS) {
        const std::string said = window.Order(order, timeoutMs);
        if (said != answer) {
            std::cerr << order << ": " << said << "\n";
        }
        return said == answer;
    }
    bool Wait(WineWindowDriver& window, std::size_t bay, const std::string& column,
              const std::string& text) {
        const bool came = Expect(window,
                                 "wait " + std::to_string(bay) + " " + column + " " + text + " " +
                                     std::to_string(STATE_WAIT_MS),
                                 "ok", STATE_WAIT_MS + WineWindowDriver::ORDER_WAIT_MS);
        if (!came) {
            const std::string row = std::to_string(bay);
            std::cerr << "bay " << row << ": " << window.Order("cell " + row + " state") << ", "
                      << window.Order("cell " + row + " result") << "\n";
        }
        return came;
    }
    bool Pull(std::size_t bay) {
        receivers_[bay].reset();  // the adapter is pulled in the middle of the transfer
        return true;
    }
    bool Save(WineWindowDriver& window, const std::string& name) {
        const bool saved =
            Expect(window, "shot " + WindowsPath(folder_ + "/" + name + ".png"), "ok");
        std::cout << (saved ? "saved " : "could not save ") << name << ".png\n";
        return saved;
    }

    std::string folder_;
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers_;
    std::vector<std::unique_ptr<WineComPort>> ports_;
};

}  // namespace
}  // namespace stb::test

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wine_station_screenshots OUTPUT_DIR\n";
        return 2;
    }
    stb::test::Screenshots screenshots(argv[1]);
    return screenshots.Run() ? 0 : 1;
}
