// `stbflash station` as a process against simulated receivers: the exit codes of --once, the
// --json lines, and Ctrl-C while one bay transfers and another burns.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/station/station_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

constexpr int STATE_WAIT_MS = 60000;
constexpr int END_WAIT_MS = 60000;
constexpr std::uint32_t TRANSFER_PACE_BAUD = 115200;  // keeps a transfer going for minutes
constexpr std::uint32_t SLOW_BURN_KIBPS = 256;        // an allcode burn of about 7 s
constexpr std::uint32_t BRIEF_BURN_KIBPS = 1024;      // about 2 s

class StationCommandTest : public StationTest {
  protected:
    std::string Image() {
        AllcodeJob(true);
        return dir_.File("newer.abs");
    }
    ProgramRun Station(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, "station " + arguments, dir_.File("out.txt"),
                          dir_.File("err.txt"));
    }
};

struct OnceCase {
    const char* name;
    int goodBays;
    const char* extraPorts;
    int exitCode;
};

void PrintTo(const OnceCase& c, std::ostream* out) {
    *out << c.name;
}

class StationOnceTest : public StationCommandTest,
                        public ::testing::WithParamInterface<OnceCase> {};

TEST_P(StationOnceTest, ExitsWithTheCodeThatTheBaysResultsCallFor) {
    const std::string image = Image();
    std::vector<std::unique_ptr<SimulatedReceiver>> receivers;
    std::string ports;
    for (int k = 0; k < GetParam().goodBays; ++k) {
        receivers.push_back(std::make_unique<SimulatedReceiver>(
            ReceiverOptions(k % 2 == 0 ? sim::Generation::Packet : sim::Generation::Echo)));
        ports += " --port " + receivers.back()->device();
    }
    const ProgramRun run = Station("--once" + ports + " " + GetParam().extraPorts + " " + image);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    if (GetParam().exitCode != 2) {
        for (const auto& receiver : receivers) {
            EXPECT_TRUE(receiver->sim->Flash() == Upgraded(*receiver)) << run.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationOnceTest,
    ::testing::Values(OnceCase{"EveryBayUpgraded", 2, "", 0},
                      OnceCase{"OneBayWithoutItsDevice", 2, "--port gone=/dev/stbflash-none", 1},
                      OnceCase{"ADeviceGivenTwice", 0, "--port /dev/null --port again=/dev/null",
                               2},
                      OnceCase{"AnUnknownUpgradeType", 1, "--type nothing", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The single-port commands' lines, tagged with the bay; each bay's own events in order after
// them; the bays' results and the command's last.
TEST_F(StationCommandTest, JsonLinesParseAndEndWithEachBaysResult) {
    const std::string image = Image();
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo));
    const ProgramRun run =
        Station("--once --json --port p=" + packet.device() + " --port e=" + echo.device() +
                " --port gone=/dev/stbflash-none " + image);
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;

    std::vector<nlohmann::json> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(nlohmann::json::parse(line));  // throws, and fails the test, on bad JSON
    }
    ASSERT_GE(lines.size(), 4U);
    // Each bay's events, by name, in the order they came.
    std::map<std::string, std::vector<std::string>> byBay;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        const auto& line = lines[k];
        ASSERT_TRUE(line.contains("time") && line.contains("event") && line.contains("bay") &&
                    line.contains("device"))
            << line;
        std::string name = line["event"];
        if (name == "progress" && line["stage"] == "download" && line["percent"] == 100) {
            name = "download 100";
        } else if (name == "progress") {
            continue;
        }
        byBay[line["bay"]].push_back(name);
    }
    for (const char* bay : {"p", "e"}) {
        const std::vector<std::string>& events = byBay[bay];
        ASSERT_FALSE(events.empty()) << bay;
        EXPECT_EQ(events.front(), "job") << bay;
        const auto at = [&events](const char* name) {
            return std::find(events.begin(), events.end(), name) - events.begin();
        };
        EXPECT_LT(at("download 100"), at("burnDone")) << bay;
        EXPECT_LT(at("burnDone"), at("jobEnded")) << bay;
        EXPECT_LT(at("jobEnded"), at("receiverResult")) << bay;
        EXPECT_LT(at("receiverResult"), at("bayEnded")) << bay;
        EXPECT_EQ(events.back(), "bayResult") << bay;
    }
    const auto resultOf = [&lines](const std::string& bay, const char* event) {
        for (const auto& line : lines) {
            if (line["event"] == event && line.value("bay", "") == bay) {
                return line;
            }
        }
        return nlohmann::json();
    };
    EXPECT_EQ(resultOf("p", "receiverResult")["ok"], true);
    EXPECT_EQ(resultOf("e", "receiverResult")["text"], "Program upgrade finished successfully .");
    const nlohmann::json absent = resultOf("gone", "receiverResult");
    EXPECT_EQ(absent["ok"], false) << absent;
    EXPECT_EQ(absent["failed"], 1) << absent;

    // The bays' results in the order of their ports, then the command's.
    ASSERT_GE(lines.size(), 4U);
    const std::size_t n = lines.size();
    const std::vector<std::pair<std::string, bool>> bays = {
        {"p", true}, {"e", true}, {"gone", false}};
    for (std::size_t k = 0; k < bays.size(); ++k) {
        const auto& line = lines[n - 4 + k];
        EXPECT_EQ(line["event"], "bayResult") << line;
        EXPECT_EQ(line["bay"], bays[k].first) << line;
        EXPECT_EQ(line["ok"], bays[k].second) << line;
        EXPECT_EQ(line["state"], bays[k].second ? "done" : "failed") << line;
    }
    const auto& result = lines.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["command"], "station");
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["exitCode"], 1);
    EXPECT_EQ(result["done"], 2);
    EXPECT_EQ(result["failed"], 1);
    EXPECT_EQ(result["summary"], "Receivers done: 2, failed: 1");
}

struct TerminalCase {
    const char* name;
    unsigned short columns;
    unsigned short rows;
    bool redrawn;
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
    *out << c.name;
}

class StationTerminalTest : public StationCommandTest,
                            public ::testing::WithParamInterface<TerminalCase> {};

// On a terminal the bays are redrawn in place only when they all fit on the screen, and no line
// is ever as wide as the terminal: a wrapped line would move every later redraw.
TEST_P(StationTerminalTest, RedrawsOnlyWhatFitsTheScreen) {
    const std::string image = Image();
    std::vector<std::string> arguments = {"station", "--once"};
    for (const char* bay : {"a", "b", "c", "d"}) {
        arguments.push_back("--port");
        arguments.push_back(std::string(bay) + "=/dev/stbflash-none-" + bay);
    }
    arguments.push_back(image);
    const ProgramRun run =
        RunOnTerminal(STBFLASH_PATH, arguments, GetParam().columns, GetParam().rows);
    ASSERT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, GetParam().redrawn) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // What the terminal shows of the line: without the cursor controls and the CR.
        for (const char* control : {"\r", "\x1b[K", "\x1b[4A"}) {
            for (std::size_t at; (at = line.find(control)) != std::string::npos;) {
                line.erase(at, std::string(control).size());
            }
        }
        EXPECT_LT(line.size(), GetParam().redrawn ? GetParam().columns : 1000u) << line;
    }
    EXPECT_NE(run.out.find("Receivers done: 0, failed: 4"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, StationTerminalTest,
                         ::testing::Values(TerminalCase{"NarrowScreen", 40, 24, true},
                                           TerminalCase{"LowScreen", 80, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window made too low for the bays while they run: the view stops redrawing in place and goes
// on with a line per change, so the end shows each bay's last line and the totals as printed.
TEST_F(StationCommandTest, AWindowMadeTooLowDuringTheRunGetsALinePerChange) {
    const std::string image = Image();
    SimulatedReceiver packet(ReceiverOptions(sim::Generation::Packet, 0, BRIEF_BURN_KIBPS));
    SimulatedReceiver echo(ReceiverOptions(sim::Generation::Echo, 0, BRIEF_BURN_KIBPS));
    bool resized = false;
    const ProgramRun run =
        RunOnTerminal(STBFLASH_PATH,
                      {"station", "--once", "--port", "a=" + packet.device(), "--port",
                       "b=" + echo.device(), image},
                      80, 24, [&resized](int master, const std::string& out) {
                          // Once the bays have been redrawn in place, the window is made two rows
                          // high.
                          if (!resized && out.find("\x1b[2A") != std::string::npos) {
                              winsize size{};
                              size.ws_col = 80;
                              size.ws_row = 2;
                              resized = ioctl(master, TIOCSWINSZ, &size) == 0;
                          }
                      });
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(resized) << run.out;
    const std::string printed = run.out.substr(run.out.rfind('\x1b'));
    for (const char* bay : {"\r\na ", "\r\nb "}) {
        EXPECT_NE(printed.find(bay), std::string::npos) << bay << " in\n" << printed;
    }
    EXPECT_NE(printed.find("Receivers done: 2, failed: 0"), std::string::npos) << printed;
}

TEST_F(StationCommandTest, CtrlCStopsATransferringBayAndLetsABurningBayFinish) {
    const std::string image = Image();
    SimulatedReceiver transferring(ReceiverOptions(sim::Generation::Packet, TRANSFER_PACE_BAUD));
    SimulatedReceiver burning(ReceiverOptions(sim::Generation::Echo, 0, SLOW_BURN_KIBPS));
    BackgroundProgram station(STBFLASH_PATH,
                              {"station", "--port", "slow=" + transferring.device(), "--port",
                               "burner=" + burning.device(), image},
                              dir_.File("out.txt"));
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.WaitFor(" burning ", STATE_WAIT_MS)) << station.Output();
    station.Interrupt();
    EXPECT_EQ(station.Wait(END_WAIT_MS), 0) << station.Output();

    const std::string output = station.Output();
    EXPECT_NE(output.find("Interrupted"), std::string::npos) << output;
    EXPECT_NE(output.find("Receivers done: 1, failed: 0"), std::string::npos) << output;
    EXPECT_EQ(burning.sim->burnCount(), 1);
    EXPECT_TRUE(burning.sim->Flash() == Upgraded(burning));
    EXPECT_EQ(transferring.sim->burnCount(), 0);
    EXPECT_TRUE(transferring.sim->Flash() == transferring.before);
    EXPECT_NE(output.find("stopped"), std::string::npos) << output;
}

}  // namespace
}  // namespace stb::test
